// How many heap allocations a parse costs: a portal page or a long foreign
// link is parsed into its one href buffer with at most two allocations.
//
// The global operator new of this test binary counts while a Counting
// object is alive on the thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string_view>

#include "parser.hpp"
#include "test_support.hpp"

namespace {

thread_local bool counting = false;
thread_local int allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace shell::test {
namespace {

int allocations_of_parse(std::string_view text) {
    allocations = 0;
    counting = true;
    auto result = detail::parse_url(text);
    counting = false;
    EXPECT_TRUE(result.ok()) << printable(text);
    return allocations;
}

TEST(url_allocations, a_portal_page_or_foreign_link_costs_at_most_two) {
    const std::string_view urls[] = {
        "https://delivery.velmorant.shop/",
        "https://admin.velmorant.shop/products/edit#product-1042",
        "https://pay.velmorant.shop/invoices/2024/11?status=open&page=3",
        "https://delivery.velmorant.shop/orders/12/items?sort=name&dir=asc#row-4",
        "https://www.google.com/search?q=velmorant+ecosystem+workstation&oq=velmorant&aqs=chrome.0.69i59j0i512l4"
        "j69i60l3.2313j0j7&sourceid=chrome&ie=UTF-8",
        "http://user:secret@legacy.partner.example:8080/api/v1/orders/../export.csv?from=2024-01-01&to=2024-12-31",
        "https://cdn.example.net/assets/img/products/1042/large/front%20view.jpg?v=20241105T101500Z",
        // Percent-encoding lengthens the href past the input's length.
        "https://shop.example/search?q=\"a b\"<c>'d' \"e f\"<g>'h' \"i j\"<k>#top of page",
        "https://192.168.10.20:8443/status",
    };
    for (std::string_view url : urls) EXPECT_LE(allocations_of_parse(url), 2) << printable(url);
}

TEST(url_allocations, the_counter_sees_allocations) {
    // A Unicode host goes through UTS #46 processing, which allocates.
    EXPECT_GT(allocations_of_parse("https://b\xC3\xBC" "cher.example/"), 2);
}

}  // namespace
}  // namespace shell::test
