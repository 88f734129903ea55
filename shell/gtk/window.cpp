// Windows: an undecorated GtkWindow holding a vertical box with the menu bar
// (once installed) above a GtkOverlay. The overlay is the client area: its
// base child is the window's own web view, and a pass-through GtkFixed over
// it holds the panes at their logical rectangles.
#include <cmath>
#include <limits>
#include <tuple>

#include "gtk_driver.hpp"

namespace shell::gtk {
namespace {

// How long a requested maximize or full-screen state is answered before the
// window manager has confirmed it. A window manager that never confirms has
// refused, and the confirmed state is the answer again.
constexpr guint wanted_state_lifetime_ms = 1000;

PhysicalSize physical_size(GtkWidget* widget) {
    const int scale = gtk_widget_get_scale_factor(widget);
    const int width = std::max(0, gtk_widget_get_allocated_width(widget));
    const int height = std::max(0, gtk_widget_get_allocated_height(widget));
    return {std::uint32_t(width) * std::uint32_t(scale), std::uint32_t(height) * std::uint32_t(scale)};
}

bool same(const PhysicalSize& a, const PhysicalSize& b) {
    return a.width == b.width && a.height == b.height;
}

// How often a pending move looks at the pointer while its button is held.
constexpr guint drag_watch_interval_ms = 10;
// How many looks a released button keeps an unbegun move asked for, until its
// release event has come or a new press asks again.
constexpr int drag_release_grace_ticks = 100;

GdkDevice* primary_pointer(GtkWidget* widget) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

bool primary_button_held(GtkWidget* widget, GdkDevice* pointer) {
    GdkModifierType mask = GdkModifierType(0);
    gdk_device_get_state(pointer, gtk_widget_get_window(widget), nullptr, &mask);
    return (mask & GDK_BUTTON1_MASK) != 0;
}

// The window manager moves the window (_NET_WM_MOVERESIZE) only once the
// pointer has really moved with the button held, from where the press was, so
// the window follows the pointer's whole way. A press that merely clicks, or
// one press of a double press, gives the window manager no grab that would
// hold on to the window or take the next press.
gboolean watch_drag(gpointer data) {
    auto* window = static_cast<WindowRecord*>(data);
    GtkWidget* top = GTK_WIDGET(window->window);
    GdkDevice* pointer = primary_pointer(top);
    if (!pointer || !primary_button_held(top, pointer)) {
        // The release event itself may still be on its way to the view (the
        // window may be busy with a maximize the same press asked for),
        // which must find the move still asked for: the watch waits for it.
        if (window->drag == WindowRecord::Drag::armed && ++window->drag_released_ticks < drag_release_grace_ticks) {
            return G_SOURCE_CONTINUE;
        }
        window->drag = WindowRecord::Drag::idle;
        window->drag_watch = 0;
        return G_SOURCE_REMOVE;
    }
    if (window->drag_released_ticks > 0) {
        // Held again: a new press, which has asked for nothing (yet).
        window->drag = WindowRecord::Drag::idle;
        window->drag_watch = 0;
        return G_SOURCE_REMOVE;
    }
    if (window->drag == WindowRecord::Drag::armed) {
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        if (gtk_drag_check_threshold(top, window->drag_origin_x, window->drag_origin_y, x, y)) {
            window->drag = WindowRecord::Drag::handed_over;
            // The window manager has the press now, and its release.
            window->press_at.reset();
            gtk_window_begin_move_drag(window->window, GDK_BUTTON_PRIMARY, window->drag_origin_x,
                                       window->drag_origin_y, GDK_CURRENT_TIME);
        }
    }
    // While the window manager moves the window, the watch waits for the
    // release: until then every further request belongs to the same press.
    return G_SOURCE_CONTINUE;
}

// A page asks for a move some time after its press reached it: the press's
// place is kept for that request.
gboolean view_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* view = static_cast<ViewRecord*>(data);
    WindowRecord* window = view->driver->find_window(view->window);
    if (window && event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
        window->press_at = std::pair{int(std::lround(event->x_root)), int(std::lround(event->y_root))};
    }
    return GDK_EVENT_PROPAGATE;
}

// The release of a press whose move was asked for but not begun is the
// shell's, as the end of the move would be: the page sees no click of it.
gboolean view_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* view = static_cast<ViewRecord*>(data);
    WindowRecord* window = view->driver->find_window(view->window);
    if (window && event->button == GDK_BUTTON_PRIMARY) window->press_at.reset();
    if (!window || event->button != GDK_BUTTON_PRIMARY || window->drag != WindowRecord::Drag::armed) {
        return GDK_EVENT_PROPAGATE;
    }
    window->drag = WindowRecord::Drag::idle;
    if (window->drag_watch) g_source_remove(window->drag_watch);
    window->drag_watch = 0;
    return GDK_EVENT_STOP;
}

int logical(double value) {
    if (!std::isfinite(value)) return 0;
    return int(std::lround(std::clamp(value, 0.0, double(std::numeric_limits<short>::max()))));
}

// Size changes are reported after the allocation has finished, so that the
// program's handlers may set the panes' sizes again.
gboolean report_size_idle(gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    window->size_report = 0;
    const PhysicalSize size = physical_size(window->overlay);
    if (same(size, window->reported_size)) return G_SOURCE_REMOVE;
    window->reported_size = size;
    detail::core_window_event(window->driver->core(), window->label, event::Resized{size});
    return G_SOURCE_REMOVE;
}

void overlay_size_allocate(GtkWidget*, GdkRectangle*, gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    if (window->size_report == 0) {
        window->size_report = g_idle_add_full(G_PRIORITY_HIGH_IDLE, report_size_idle, window, nullptr);
    }
}

void window_notify_scale_factor(GtkWidget* widget, GParamSpec*, gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    const int scale = gtk_widget_get_scale_factor(widget);
    if (scale == window->reported_scale) return;
    window->reported_scale = scale;
    detail::core_window_event(window->driver->core(), window->label,
                              event::ScaleFactorChanged{double(scale), physical_size(window->overlay)});
}

gboolean window_configure(GtkWidget* widget, GdkEventConfigure* configure, gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    const int scale = gtk_widget_get_scale_factor(widget);
    const std::pair<int, int> position{configure->x * scale, configure->y * scale};
    if (window->reported_position != position) {
        window->reported_position = position;
        detail::core_window_event(window->driver->core(), window->label,
                                  event::Moved{position.first, position.second});
    }
    return FALSE;
}

void window_notify_is_active(GtkWindow* widget, GParamSpec*, gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    const bool active = gtk_window_is_active(widget);
    if (active) window->driver->note_active(window->label);
    detail::core_window_event(window->driver->core(), window->label, event::Focused{active});
}

gboolean window_state(GtkWidget*, GdkEventWindowState* state, gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    window->confirmed = state->new_window_state;
    const bool maximized = (state->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    const bool fullscreen = (state->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (window->wanted_maximized == maximized) window->wanted_maximized.reset();
    if (window->wanted_fullscreen == fullscreen) window->wanted_fullscreen.reset();
    if (!window->wanted_maximized && !window->wanted_fullscreen && window->wanted_expiry) {
        g_source_remove(window->wanted_expiry);
        window->wanted_expiry = 0;
    }
    return FALSE;
}

gboolean wanted_state_expired(gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    window->wanted_expiry = 0;
    window->wanted_maximized.reset();
    window->wanted_fullscreen.reset();
    return G_SOURCE_REMOVE;
}

void want(WindowRecord& window, std::optional<bool> WindowRecord::*state, bool value) {
    window.*state = value;
    if (window.wanted_expiry) g_source_remove(window.wanted_expiry);
    window.wanted_expiry = g_timeout_add(wanted_state_lifetime_ms, wanted_state_expired, &window);
}

// The window's own view lies under the panes; where they cover it, nothing
// of it can be seen. Its draws there are left out: every repaint of a pane
// would otherwise repaint the view under it as well. And without
// accelerated compositing, a draw of the view that comes while its first
// frame is on its way makes the engine take that frame within this draw
// and nowhere else: when the draw is only for the panes' area (a pane shown
// or resized during start-up), the rest of the view, the launcher bar
// included, stays unpainted until something else damages it.
gboolean own_view_draw(GtkWidget* widget, cairo_t* cr, gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    if (clip->status != CAIRO_STATUS_SUCCESS) {
        cairo_rectangle_list_destroy(clip);
        return GDK_EVENT_PROPAGATE;
    }
    cairo_region_t* visible = cairo_region_create();
    for (int i = 0; i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        const int x = int(std::floor(r.x));
        const int y = int(std::floor(r.y));
        const cairo_rectangle_int_t whole{x, y, int(std::ceil(r.x + r.width)) - x, int(std::ceil(r.y + r.height)) - y};
        cairo_region_union_rectangle(visible, &whole);
    }
    cairo_rectangle_list_destroy(clip);

    GList* panes = gtk_container_get_children(GTK_CONTAINER(window->fixed));
    bool covered = false;
    for (GList* item = panes; item; item = item->next) {
        GtkWidget* pane = GTK_WIDGET(item->data);
        if (!gtk_widget_get_mapped(pane)) continue;
        int x = 0;
        int y = 0;
        if (!gtk_widget_translate_coordinates(pane, widget, 0, 0, &x, &y)) continue;
        const cairo_rectangle_int_t area{x, y, gtk_widget_get_allocated_width(pane),
                                         gtk_widget_get_allocated_height(pane)};
        if (cairo_region_contains_rectangle(visible, &area) == CAIRO_REGION_OVERLAP_OUT) continue;
        cairo_region_subtract_rectangle(visible, &area);
        covered = true;
    }
    g_list_free(panes);

    const bool nothing_left = cairo_region_is_empty(visible);
    if (covered && !nothing_left) {
        cairo_new_path(cr);
        for (int i = 0; i < cairo_region_num_rectangles(visible); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(visible, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
    }
    cairo_region_destroy(visible);
    return nothing_left ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
}

gboolean window_delete(GtkWidget*, GdkEvent*, gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    detail::core_window_event(window->driver->core(), window->label, event::CloseRequested{});
    return FALSE;   // GTK destroys the window
}

void window_destroy(GtkWidget*, gpointer user_data) {
    auto* window = static_cast<WindowRecord*>(user_data);
    window->driver->forget_window(*window);
}

}  // namespace

// The declared sizes are those of the client area; a menu bar sits above it,
// outside, as a native menu bar does, so the window's limits grow by its height.
void set_geometry(GtkWindow* window, const WindowDefinition& definition, int menu_bar_height) {
    GdkGeometry geometry{};
    int hints = 0;
    if (definition.min_width || definition.min_height) {
        geometry.min_width = logical(definition.min_width.value_or(0));
        geometry.min_height = logical(definition.min_height.value_or(0)) + menu_bar_height;
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (definition.max_width || definition.max_height) {
        geometry.max_width = logical(definition.max_width.value_or(G_MAXSHORT));
        geometry.max_height = definition.max_height ? logical(*definition.max_height) + menu_bar_height : G_MAXSHORT;
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
}

GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image) {
    const std::size_t expected = std::size_t(image.width) * image.height * 4;
    if (image.width == 0 || image.height == 0 || image.rgba.size() != expected ||
        image.width > std::uint32_t(G_MAXINT / 4) || image.height > std::uint32_t(G_MAXINT)) {
        return nullptr;
    }
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                  int(image.width), int(image.height),
                                                  int(image.width) * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

Status GtkDriver::create_window(const WindowDefinition& definition) {
    if (find_window(definition.label)) {
        return fail("a window with this label already exists: " + definition.label);
    }
    auto owned = std::make_unique<WindowRecord>();
    WindowRecord* window = owned.get();
    window->driver = this;
    window->label = definition.label;
    window->definition = definition;

    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->window = GTK_WINDOW(top);
    gtk_window_set_title(window->window, definition.title.c_str());
    gtk_window_set_decorated(window->window, definition.decorations);
    gtk_window_set_resizable(window->window, definition.resizable);
    gtk_window_set_default_size(window->window, std::max(1, logical(definition.width)),
                                std::max(1, logical(definition.height)));
    set_geometry(window->window, definition, 0);
    if (definition.center) {
        gtk_window_set_position(window->window, GTK_WIN_POS_CENTER);
    } else if (definition.x && definition.y) {
        gtk_window_move(window->window, int(std::lround(*definition.x)),
                        int(std::lround(*definition.y)));
    }
    if (definition.maximized) gtk_window_maximize(window->window);
    if (definition.fullscreen) gtk_window_fullscreen(window->window);
    if (definition.always_on_top) gtk_window_set_keep_above(window->window, TRUE);
    if (definition.always_on_bottom) gtk_window_set_keep_below(window->window, TRUE);
    if (definition.skip_taskbar) gtk_window_set_skip_taskbar_hint(window->window, TRUE);
    if (!definition.focus) gtk_window_set_focus_on_map(window->window, FALSE);
    if (core_->context && core_->context->default_window_icon) {
        if (GdkPixbuf* icon = pixbuf_from_rgba(*core_->context->default_window_icon)) {
            gtk_window_set_icon(window->window, icon);
            g_object_unref(icon);
        }
    }

    window->accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(window->window, window->accelerators);
    g_object_unref(window->accelerators);   // the window holds it

    window->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    window->overlay = gtk_overlay_new();
    window->fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(top), window->box);
    gtk_box_pack_end(GTK_BOX(window->box), window->overlay, TRUE, TRUE, 0);
    gtk_overlay_add_overlay(GTK_OVERLAY(window->overlay), window->fixed);
    // Input over the fixed's empty area goes to the window's own view; the
    // panes in it still get theirs.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(window->overlay), window->fixed, TRUE);

    windows_.emplace(window->label, std::move(owned));
    const std::string start = detail::core_start_url(definition);
    auto view = make_view(*window, definition.label, false, start, "", true, false);
    if (!view) {
        windows_.erase(definition.label);
        gtk_widget_destroy(top);
        return std::unexpected(view.error());
    }
    window->own_view = definition.label;
    gtk_container_add(GTK_CONTAINER(window->overlay), GTK_WIDGET((*view)->view));
    g_signal_connect(GTK_WIDGET((*view)->view), "draw", G_CALLBACK(own_view_draw), window);

    g_signal_connect(top, "delete-event", G_CALLBACK(window_delete), window);
    g_signal_connect(top, "destroy", G_CALLBACK(window_destroy), window);
    g_signal_connect(top, "window-state-event", G_CALLBACK(window_state), window);
    g_signal_connect(top, "configure-event", G_CALLBACK(window_configure), window);
    g_signal_connect(top, "notify::is-active", G_CALLBACK(window_notify_is_active), window);
    g_signal_connect(top, "notify::scale-factor", G_CALLBACK(window_notify_scale_factor), window);
    g_signal_connect(window->overlay, "size-allocate", G_CALLBACK(overlay_size_allocate), window);
    connect_window_key_passes(*window);

    if (menu_bar_) attach_menu_bar(*window);
    gtk_widget_show_all(window->box);
    // Showing a toplevel allocates it at once, so the client size can be read
    // as soon as this returns.
    if (definition.visible) gtk_widget_show(top);
    window->reported_size = physical_size(window->overlay);
    window->reported_scale = gtk_widget_get_scale_factor(top);
    window->shown = definition.visible;

    webkit_web_view_load_uri((*view)->view, start.c_str());
    return {};
}

void GtkDriver::forget_window(WindowRecord& window) {
    GtkWidget* top = GTK_WIDGET(window.window);
    g_signal_handlers_disconnect_by_data(top, &window);
    g_signal_handlers_disconnect_by_data(window.overlay, &window);
    if (ViewRecord* own = find_view(window.own_view)) g_signal_handlers_disconnect_by_data(own->view, &window);
    stop_window_sources(window);
    const std::string label = window.label;
    const bool shown = window.shown;
    windows_.erase(label);
    detail::core_window_event(*core_, label, event::Destroyed{});
    // The shell's default: the application ends when its last window is gone.
    if (shown && windows_.empty()) quit(0);
}

void GtkDriver::note_active(const std::string& window) { last_active_window_ = window; }

// ---- window operations ----------------------------------------------------------

Result<double> GtkDriver::display_scale(std::string_view label) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    return double(gtk_widget_get_scale_factor(GTK_WIDGET(window->window)));
}

Result<PhysicalSize> GtkDriver::client_size(std::string_view label) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    return physical_size(window->overlay);
}

Result<bool> GtkDriver::is_maximized(std::string_view label) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    if (window->wanted_maximized) return *window->wanted_maximized;
    return (window->confirmed & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

Result<bool> GtkDriver::is_fullscreen(std::string_view label) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    if (window->wanted_fullscreen) return *window->wanted_fullscreen;
    return (window->confirmed & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Status GtkDriver::minimize(std::string_view label) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    gtk_window_iconify(window->window);
    return {};
}

Status GtkDriver::maximize(std::string_view label) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    gtk_window_maximize(window->window);
    want(*window, &WindowRecord::wanted_maximized, true);
    return {};
}

Status GtkDriver::unmaximize(std::string_view label) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    gtk_window_unmaximize(window->window);
    want(*window, &WindowRecord::wanted_maximized, false);
    return {};
}

Status GtkDriver::set_fullscreen(std::string_view label, bool fullscreen) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    if (fullscreen) {
        gtk_window_fullscreen(window->window);
    } else {
        gtk_window_unfullscreen(window->window);
    }
    want(*window, &WindowRecord::wanted_fullscreen, fullscreen);
    return {};
}

Status GtkDriver::begin_drag(std::string_view label) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    GtkWidget* top = GTK_WIDGET(window->window);
    if (!gtk_widget_get_realized(top)) return fail("the window is not shown");
    // Asked again for a press that already has its move: the page's press
    // handlers and its drag regions may both ask.
    const bool same_press = window->drag != WindowRecord::Drag::idle && window->drag_released_ticks == 0;
    if (same_press) return {};
    GdkDevice* pointer = primary_pointer(top);
    if (!pointer) return fail("no pointer to drag with");
    // The press is over before the request came: a click moves nothing.
    if (!primary_button_held(top, pointer)) return {};
    // The request comes from the page some time after the press, when the
    // pointer may have moved on: the move starts where the press was.
    if (window->press_at) {
        std::tie(window->drag_origin_x, window->drag_origin_y) = *window->press_at;
    } else {
        gdk_device_get_position(pointer, nullptr, &window->drag_origin_x, &window->drag_origin_y);
    }
    window->drag = WindowRecord::Drag::armed;
    window->drag_released_ticks = 0;
    if (!window->drag_watch) window->drag_watch = g_timeout_add(drag_watch_interval_ms, watch_drag, window);
    return {};
}

Status GtkDriver::close_window(std::string_view label) {
    WindowRecord* window = find_window(label);
    if (!window) return std::unexpected(window_not_found());
    gtk_widget_destroy(GTK_WIDGET(window->window));
    return {};
}

void stop_window_sources(WindowRecord& window) {
    for (guint* source : {&window.wanted_expiry, &window.size_report, &window.drag_watch}) {
        if (*source) g_source_remove(*source);
        *source = 0;
    }
}

void connect_window_drag(ViewRecord& view) {
    GtkWidget* widget = GTK_WIDGET(view.view);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(view_button_press), &view);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(view_button_release), &view);
}

}  // namespace shell::gtk
