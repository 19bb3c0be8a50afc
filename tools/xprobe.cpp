// tellwick_xprobe: looks at an X display the way a window manager would, for
// the host's tests and the start-up benchmark.
//
//   tellwick_xprobe wait-map PID [TIMEOUT_MS]
//       Prints "ready" once it listens, then waits until a top-level window of
//       process PID (or of a process it started) is mapped and prints
//       "mapped WINDOW pid=P monotonic_ms=T x=X y=Y width=W height=H title=..."
//       T is the CLOCK_MONOTONIC reading when the map was seen.
//   tellwick_xprobe info PID
//       Prints "window WINDOW mapped=0|1 x=X y=Y width=W height=H title=..."
//       for each top-level window of PID.
//   tellwick_xprobe close PID
//       Asks each mapped top-level window of PID to close, as a window
//       manager does when the user clicks its close button (WM_DELETE_WINDOW
//       in a WM_PROTOCOLS client message).
//   tellwick_xprobe xresources TEXT
//       Sets the display's resource database (RESOURCE_MANAGER on the root
//       window, what xrdb sets) to TEXT, e.g. "Xft.dpi:\t144"; an empty TEXT
//       removes it. Programs read it when they start.
//
// The display is $DISPLAY. Exit code 0 on success, 1 on a usage or connection
// error, 2 when nothing matched (or the wait timed out).

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T>
Reply<T> own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct Atoms {
    xcb_atom_t netWmPid, netWmName, utf8String, wmProtocols, wmDeleteWindow;

    explicit Atoms(xcb_connection_t *c)
        : netWmPid(atom(c, "_NET_WM_PID")),
          netWmName(atom(c, "_NET_WM_NAME")),
          utf8String(atom(c, "UTF8_STRING")),
          wmProtocols(atom(c, "WM_PROTOCOLS")),
          wmDeleteWindow(atom(c, "WM_DELETE_WINDOW"))
    {}
};

Reply<xcb_get_property_reply_t> property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    return own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr));
}

long windowPid(xcb_connection_t *c, const Atoms &atoms, xcb_window_t w)
{
    auto reply = property(c, w, atoms.netWmPid, XCB_ATOM_CARDINAL);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return -1;
    return long(*static_cast<uint32_t *>(xcb_get_property_value(reply.get())));
}

std::string windowTitle(xcb_connection_t *c, const Atoms &atoms, xcb_window_t w)
{
    for (auto [name, type] : {std::pair{atoms.netWmName, atoms.utf8String},
                              std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        auto reply = property(c, w, name, type);
        if (reply && reply->format == 8) {
            const int length = xcb_get_property_value_length(reply.get());
            if (length > 0)
                return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())), size_t(length));
        }
    }
    return {};
}

long parentPid(long pid)
{
    FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return -1;
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    const char *close = std::strrchr(buffer, ')');
    long ppid = -1;
    char state = 0;
    if (!close || std::sscanf(close + 1, " %c %ld", &state, &ppid) != 2)
        return -1;
    return ppid;
}

// True when `pid` is `root` or one of its descendants.
bool belongsTo(long pid, long root)
{
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (pid == root)
            return true;
        pid = parentPid(pid);
    }
    return false;
}

void printWindow(xcb_connection_t *c, const Atoms &atoms, xcb_window_t root, xcb_window_t w, const char *prefix,
                 const char *extra)
{
    int x = 0, y = 0, width = 0, height = 0;
    if (auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr))) {
        width = geometry->width;
        height = geometry->height;
    }
    if (auto at = own(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr))) {
        x = at->dst_x;
        y = at->dst_y;
    }
    std::printf("%s 0x%x %s x=%d y=%d width=%d height=%d title=%s\n", prefix, w, extra, x, y, width, height,
                windowTitle(c, atoms, w).c_str());
    std::fflush(stdout);
}

std::vector<xcb_window_t> topLevelWindows(xcb_connection_t *c, xcb_window_t root)
{
    std::vector<xcb_window_t> windows;
    if (auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr))) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

bool isMapped(xcb_connection_t *c, xcb_window_t w)
{
    auto attributes = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

int waitMap(xcb_connection_t *c, xcb_window_t root, long pid, int timeoutMs)
{
    const Atoms atoms(c);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip, so the server has the selection before we say so.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("ready\n");
    std::fflush(stdout);

    const double deadline = monotonicMs() + timeoutMs;
    const int fd = xcb_get_file_descriptor(c);
    for (;;) {
        while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
            auto event = own(raw);
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                continue;
            const double seen = monotonicMs();
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event.get());
            if (map->event != root || map->override_redirect)
                continue;
            const long owner = windowPid(c, atoms, map->window);
            if (owner < 0 || !belongsTo(owner, pid))
                continue;
            char extra[64];
            std::snprintf(extra, sizeof extra, "pid=%ld monotonic_ms=%.3f", owner, seen);
            printWindow(c, atoms, root, map->window, "mapped", extra);
            return 0;
        }
        if (xcb_connection_has_error(c))
            return 1;
        const double left = deadline - monotonicMs();
        if (left <= 0)
            return 2;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, int(left) + 1);
    }
}

int info(xcb_connection_t *c, xcb_window_t root, long pid)
{
    const Atoms atoms(c);
    int found = 0;
    for (xcb_window_t w : topLevelWindows(c, root)) {
        if (windowPid(c, atoms, w) != pid)
            continue;
        printWindow(c, atoms, root, w, "window", isMapped(c, w) ? "mapped=1" : "mapped=0");
        ++found;
    }
    return found ? 0 : 2;
}

int close(xcb_connection_t *c, xcb_window_t root, long pid)
{
    const Atoms atoms(c);
    int sent = 0;
    for (xcb_window_t w : topLevelWindows(c, root)) {
        if (windowPid(c, atoms, w) != pid || !isMapped(c, w))
            continue;
        auto protocols = property(c, w, atoms.wmProtocols, XCB_ATOM_ATOM);
        bool deleteWindow = false;
        if (protocols && protocols->format == 32) {
            const auto *list = static_cast<const xcb_atom_t *>(xcb_get_property_value(protocols.get()));
            const int count = xcb_get_property_value_length(protocols.get()) / 4;
            for (int i = 0; i < count; ++i)
                deleteWindow = deleteWindow || list[i] == atoms.wmDeleteWindow;
        }
        if (!deleteWindow)
            continue;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = atoms.wmProtocols;
        message.data.data32[0] = atoms.wmDeleteWindow;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        std::printf("closed 0x%x\n", w);
        ++sent;
    }
    xcb_flush(c);
    std::fflush(stdout);
    return sent ? 0 : 2;
}

int setResources(xcb_connection_t *c, xcb_window_t root, const std::string &text)
{
    if (text.empty()) {
        xcb_delete_property(c, root, XCB_ATOM_RESOURCE_MANAGER);
    } else {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                            uint32_t(text.size()), text.data());
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s wait-map PID [TIMEOUT_MS] | info PID | close PID | xresources TEXT\n", argv[0]);
        return 1;
    }
    const std::string command = argv[1];
    const std::string argument = argv[2];
    const long pid = std::strtol(argv[2], nullptr, 10);
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    int result = 1;
    if (command == "wait-map")
        result = waitMap(c, root, pid, argc > 3 ? std::atoi(argv[3]) : 30000);
    else if (command == "info")
        result = info(c, root, pid);
    else if (command == "close")
        result = close(c, root, pid);
    else if (command == "xresources")
        result = setResources(c, root, argument);
    else
        std::fprintf(stderr, "unknown command %s\n", command.c_str());
    xcb_disconnect(c);
    return result;
}
