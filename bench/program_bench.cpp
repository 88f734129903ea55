// The program's hot paths on the headless shell: the navigation filter's
// own-host decision, the dispatcher's argument extraction, string quoting
// for page scripts and the portal switch (one clipboard poll has a program
// of its own, clipboard_bench, on the real shell).
//
// Every heap allocation of this process goes through the counting operator
// new below; a benchmark that reports "allocs/call" divides the count made
// inside its timed loop by the number of calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "commands.hpp"
#include "context/context.hpp"
#include "external.hpp"
#include "lib.hpp"
#include "navigation.hpp"
#include "portal_model.hpp"
#include "setup.hpp"
#include "shell/headless.hpp"
#include "shell/json.hpp"
#include "switching.hpp"
#include "velmorant/assets.hpp"

// ---- allocation counting ------------------------------------------------------

namespace {
std::atomic<std::uint64_t> allocations{0};

void* counted_alloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* counted_alloc_aligned(std::size_t size, std::align_val_t align) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto alignment = std::max(static_cast<std::size_t>(align), sizeof(void*));
    if (void* p = std::aligned_alloc(alignment, (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) { return counted_alloc_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return counted_alloc_aligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace velmorant::bench {
namespace {

// Counts the allocations of a timed loop and reports them per call.
class AllocationMeter {
public:
    explicit AllocationMeter(benchmark::State& state) : state_(state) {}
    void start() { first_ = allocations.load(std::memory_order_relaxed); }
    void stop(std::int64_t calls) {
        const auto made = allocations.load(std::memory_order_relaxed) - first_;
        state_.counters["allocs/call"] =
            benchmark::Counter(calls > 0 ? double(made) / double(calls) : 0.0);
    }

private:
    benchmark::State& state_;
    std::uint64_t first_ = 0;
};

// ---- a workstation on the headless shell ----------------------------------------

// Set up as the program sets itself up: state, dispatcher, setup hook, the
// generated context; the views exist once start returns.
class Workstation {
public:
    Workstation() : app_(create_workstation_app()) {
        auto context = build_application_context(generated::asset_bundle());
        if (!context) {
            error_ = "the application context: " + context.error().text;
            return;
        }
        if (auto started = shell::headless::start(app_, std::move(*context)); !started) {
            error_ = "the headless start: " + started.error().text;
        }
    }
    ~Workstation() {
        driver().pump();
        driver().fail("post");
        shell::headless::shutdown(app_);
    }
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    const shell::DesktopApp& app() const { return app_; }
    shell::headless::Driver& driver() { return shell::headless::driver(app_); }
    // Empty when the workstation is up.
    const std::string& error() const { return error_; }

private:
    shell::DesktopApp app_;
    std::string error_;
};

// A URL on a portal's own host: its base URL with a page path and a query.
shell::Url own_host_target(const BaseUrlSetting& base) {
    const std::string text = std::string(base.serialisation()) + "orders/12/items?sort=name&dir=asc#row-4";
    return *shell::url_parse(text);
}

// ---- the navigation filter ---------------------------------------------------------

// A navigation inside the view's own portal: let through, with no allocation.
void BM_navigation_own_host(benchmark::State& state) {
    const auto& row = portal_table[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(row.view_label));
    Workstation ws;
    if (!ws.error().empty()) return state.SkipWithError(ws.error().c_str());
    const shell::Url target = own_host_target(row.base_url());
    if (!filter_portal_navigation(ws.app(), row.view_label, target)) {
        return state.SkipWithError("the filter cancelled a navigation on the view's own host");
    }
    AllocationMeter meter(state);
    meter.start();
    for (auto _ : state) {
        bool allowed = filter_portal_navigation(ws.app(), row.view_label, target);
        benchmark::DoNotOptimize(allowed);
    }
    meter.stop(state.iterations());
}
BENCHMARK(BM_navigation_own_host)->DenseRange(0, 2);

// For contrast, a cancelled navigation to a foreign host: the URL text is
// formed and handed to the (recording) URL opener.
void BM_navigation_foreign_host(benchmark::State& state) {
    Workstation ws;
    if (!ws.error().empty()) return state.SkipWithError(ws.error().c_str());
    // Each call a second after the one before: the launch limit holds none back.
    auto limit = shell::app_find_state<LaunchLimit>(ws.app());
    if (!limit) return state.SkipWithError("no launch limit");
    limit->set_clock([at = std::chrono::steady_clock::now()]() mutable { return at += std::chrono::seconds(1); });
    const shell::Url target = *shell::url_parse("https://tracking.carrier.example/track?order=42&lang=en");
    AllocationMeter meter(state);
    meter.start();
    for (auto _ : state) {
        bool allowed = filter_portal_navigation(ws.app(), "delivery_view", target);
        benchmark::DoNotOptimize(allowed);
    }
    meter.stop(state.iterations());
}
BENCHMARK(BM_navigation_foreign_host);

// ---- page script texts ------------------------------------------------------------------

void BM_json_quote_string(benchmark::State& state) {
    // A portal key, a product-edit address, and a clipboard order with
    // Bengali text, line breaks and quotes.
    static const std::vector<std::string> texts = {
        "pay",
        "https://admin.velmorant.shop/shop-admin.html#product-edit/1042?from=delivery",
        "Order: 2x \"Panjabi\" (L), 1x Saree\nName: \xE0\xA6\xB0\xE0\xA6\xB9\xE0\xA6\xBF\xE0\xA6\xAE\n"
        "Phone: +8801712345678\nAddress: House 12, Road 5, Dhanmondi, Dhaka\tCOD 2450\r\n",
    };
    std::size_t bytes = 0;
    for (const auto& text : texts) bytes += text.size();
    for (auto _ : state) {
        for (const auto& text : texts) {
            std::string quoted = shell::json_quote_string(text);
            benchmark::DoNotOptimize(quoted);
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(texts.size()));
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}
BENCHMARK(BM_json_quote_string);

// ---- the dispatcher's argument extraction ------------------------------------------------

// cmd_string_arg on a page command as the launcher and the adapter script
// send them: range 0 is switch_portal {"portal": "pay"}, range 1 open_url
// with a long address.
void BM_cmd_string_arg(benchmark::State& state) {
    Workstation ws;
    if (!ws.error().empty()) return state.SkipWithError(ws.error().c_str());
    const bool long_text = state.range(0) == 1;
    const std::string name = long_text ? "open_url" : "switch_portal";
    const std::string key = long_text ? "url" : "portal";
    const std::string value =
        long_text ? "https://tracking.carrier.example/track?tracknumbers=00340434161234567890&locale=de_DE" : "pay";
    shell::PageCommand command(ws.app(), name, shell::Json{{key, value}}, [](bool, std::string) {});
    state.SetLabel(name + " " + key);
    AllocationMeter meter(state);
    meter.start();
    for (auto _ : state) {
        auto text = shell::cmd_string_arg(command, key);
        benchmark::DoNotOptimize(text);
    }
    meter.stop(state.iterations());
    if (auto check = shell::cmd_string_arg(command, key); !check || *check != value) {
        state.SkipWithError("cmd_string_arg did not return the argument");
    }
    shell::cmd_resolve(command, shell::Json());
}
BENCHMARK(BM_cmd_string_arg)->DenseRange(0, 1);

// ---- the portal switch ---------------------------------------------------------------------

// switch_portal round the three portals on the headless driver: two layouts,
// three visibility changes, a focus and two scripts per call. The driver
// records every operation; its event log is emptied outside the timing.
void BM_switch_portal(benchmark::State& state) {
    Workstation ws;
    if (!ws.error().empty()) return state.SkipWithError(ws.error().c_str());
    static constexpr std::string_view keys[] = {"admin", "pay", "delivery"};
    std::size_t next = 0;
    std::int64_t since_clear = 0;
    AllocationMeter meter(state);
    meter.start();
    for (auto _ : state) {
        switch_portal(ws.app(), keys[next]);
        next = (next + 1) % 3;
        if (++since_clear == 4096) {
            state.PauseTiming();
            ws.driver().clear_events();
            since_clear = 0;
            state.ResumeTiming();
        }
    }
    meter.stop(state.iterations());
    const auto shown = ws.driver().pane(portal_view_label(keys[(next + 2) % 3]));
    if (!shown || !shown->visible) state.SkipWithError("the last portal switched to is not shown");
}
BENCHMARK(BM_switch_portal);

}  // namespace
}  // namespace velmorant::bench
