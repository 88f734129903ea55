// Google Benchmark for url_parse over a corpus of realistic URLs: portal
// pages, action URLs, foreign links with long queries and IDN hosts.
// Reports URLs per second (items_per_second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shell/url.hpp"

namespace {

const std::vector<std::string>& portal_pages() {
    static const std::vector<std::string> urls = {
        "https://delivery.velmorant.shop/orders?id=12",
        "https://delivery.velmorant.shop/",
        "https://admin.velmorant.shop/products/edit#product-1042",
        "https://pay.velmorant.shop/invoices/2024/11?status=open&page=3",
        "https://delivery.velmorant.shop/orders/12/items?sort=name&dir=asc#row-4",
        "https://admin.velmorant.shop/login?next=%2Fproducts%2F",
    };
    return urls;
}

const std::vector<std::string>& action_urls() {
    static const std::vector<std::string> urls = {
        "velmorant-action://open-url?url=https%3A%2F%2Fexample.com%2F%3Fa%3D1%26b%3D2",
        "velmorant-action://switch-portal?url=pay",
        "velmorant-action://product-edit?url=https%3A%2F%2Fadmin.velmorant.shop%2F%23%2Fproducts%2F1042%2Fedit",
        "VELMORANT-ACTION://open-url?url=mailto%3Asupport%40velmorant.shop",
    };
    return urls;
}

const std::vector<std::string>& foreign_links() {
    static const std::vector<std::string> urls = {
        "https://www.google.com/search?q=velmorant+ecosystem+workstation&oq=velmorant&aqs=chrome.0.69i59j0i512l4"
        "j69i60l3.2313j0j7&sourceid=chrome&ie=UTF-8",
        "https://maps.example.com/dir/?api=1&origin=52.5200%2C13.4050&destination=48.1351%2C11.5820&travelmode=driving"
        "&waypoints=50.1109%2C8.6821%7C49.4521%2C11.0767",
        "https://tracking.carrier.example/track?tracknumbers=00340434161234567890&locale=de_DE&utm_source=shop"
        "&utm_medium=email&utm_campaign=order-shipped&utm_content=button",
        "http://user:secret@legacy.partner.example:8080/api/v1/orders/../export.csv?from=2024-01-01&to=2024-12-31",
        "https://cdn.example.net/assets/img/products/1042/large/front%20view.jpg?v=20241105T101500Z",
    };
    return urls;
}

const std::vector<std::string>& idn_hosts() {
    static const std::vector<std::string> urls = {
        "https://b\xC3\xBC" "cher.example/",
        "https://m\xC3\xBC" "nchen-stra\xC3\x9F" "e.example/karte?zoom=12",
        "https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/",
        "https://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/path",
    };
    return urls;
}

std::vector<std::string> all_urls() {
    std::vector<std::string> urls;
    for (const auto* group : {&portal_pages(), &action_urls(), &foreign_links(), &idn_hosts()}) {
        urls.insert(urls.end(), group->begin(), group->end());
    }
    return urls;
}

void parse_corpus(benchmark::State& state, const std::vector<std::string>& urls) {
    std::size_t bytes = 0;
    for (const auto& url : urls) bytes += url.size();
    for (auto _ : state) {
        for (const auto& url : urls) {
            auto result = shell::url_parse(url);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_url_parse_portal_pages(benchmark::State& state) { parse_corpus(state, portal_pages()); }
void BM_url_parse_action_urls(benchmark::State& state) { parse_corpus(state, action_urls()); }
void BM_url_parse_foreign_links(benchmark::State& state) { parse_corpus(state, foreign_links()); }
void BM_url_parse_idn_hosts(benchmark::State& state) { parse_corpus(state, idn_hosts()); }
void BM_url_parse_all(benchmark::State& state) {
    static const std::vector<std::string> urls = all_urls();
    parse_corpus(state, urls);
}

// The navigation filter's hot path on a parsed URL: scheme, host, and for
// action URLs the query pairs.
void BM_navigation_filter_reads(benchmark::State& state) {
    std::vector<shell::Url> urls;
    for (const auto& text : all_urls()) urls.push_back(*shell::url_parse(text));
    for (auto _ : state) {
        for (const auto& url : urls) {
            auto scheme = shell::url_scheme(url);
            auto host = shell::url_host(url);
            benchmark::DoNotOptimize(scheme);
            benchmark::DoNotOptimize(host);
            if (scheme == "velmorant-action") {
                auto pairs = shell::url_query_pairs(url);
                benchmark::DoNotOptimize(pairs);
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
}

BENCHMARK(BM_url_parse_portal_pages);
BENCHMARK(BM_url_parse_action_urls);
BENCHMARK(BM_url_parse_foreign_links);
BENCHMARK(BM_url_parse_idn_hosts);
BENCHMARK(BM_url_parse_all);
BENCHMARK(BM_navigation_filter_reads);

}  // namespace

BENCHMARK_MAIN();
