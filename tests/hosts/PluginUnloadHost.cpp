// A small LV2 host that unloads the plug-in right after closing an editor whose web request hangs.
//
// It serves the advertisement service itself on a loopback port (it takes the request and never
// answers), points the settings at it, loads the plug-in's binary with dlopen, makes an instance and
// opens its editor in an X window of its own, waits until the request has arrived, then closes the
// editor, ends the instance and unloads the binary, as a host closing a song does. It checks that
// no thread the plug-in started is left once the instance has ended, so that unloading the library
// can never pull code from under one, and that no child process of the plug-in's is left (running,
// or ended and never reaped); a crash fails the test too.
//
// Usage: plugin_unload_host BUNDLE_DIR BINARY_NAME URI SETTINGS_FILE [ROUNDS]
// Needs a display. Prints one summary line; exits 0 when every round passed.
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
[[noreturn]] void fail (const std::string& message)
{
    std::printf ("plugin-unload: FAIL: %s\n", message.c_str());
    std::fflush (stdout);
    std::_Exit (1);
}

// The thread ids of this process, each with its name.
std::map<std::string, std::string> threadsByName()
{
    std::map<std::string, std::string> threads;

    if (auto* tasks = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (tasks))
        {
            if (entry->d_name[0] == '.')
                continue;

            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline (comm, name);
            threads[entry->d_name] = name;
        }

        closedir (tasks);
    }

    return threads;
}

// The processes whose parent is this one, zombies included, each as "name (id, state)".
std::vector<std::string> childProcesses()
{
    std::vector<std::string> children;
    const auto self = std::to_string (getpid());

    if (auto* processes = opendir ("/proc"))
    {
        while (auto* entry = readdir (processes))
        {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;

            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            std::ifstream file (std::string ("/proc/") + entry->d_name + "/stat");
            std::string stat;
            std::getline (file, stat);
            const auto open = stat.find ('('), close = stat.rfind (')');

            if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
                continue;

            const auto state = stat[close + 2];
            const auto parent = stat.substr (close + 4, stat.find (' ', close + 4) - (close + 4));

            if (parent == self)
                children.push_back (stat.substr (open + 1, close - open - 1) + " (" + entry->d_name + ", " + state + ")");
        }

        closedir (processes);
    }

    return children;
}

// Accepts connections on a loopback port, reads what they send and never answers; counts the
// requests that arrived. Connections stay open until the server goes.
class HangingServer
{
public:
    HangingServer()
    {
        listener = socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        if (listener < 0 || bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || listen (listener, 8) != 0)
            fail ("no loopback server");

        socklen_t length = sizeof (address);
        getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
        thread = std::thread ([this] { serve(); });
    }

    ~HangingServer()
    {
        running = false;
        thread.join();

        for (auto fd : connections)
            close (fd);

        close (listener);
    }

    int port = 0;
    std::atomic<int> requests { 0 };

private:
    void serve()
    {
        while (running)
        {
            std::vector<pollfd> fds { { listener, POLLIN, 0 } };

            for (auto fd : connections)
                fds.push_back ({ fd, POLLIN, 0 });

            if (poll (fds.data(), fds.size(), 20) <= 0)
                continue;

            if ((fds[0].revents & POLLIN) != 0)
                if (const auto fd = accept (listener, nullptr, nullptr); fd >= 0)
                    connections.push_back (fd);

            for (size_t i = 1; i < fds.size(); ++i)
            {
                if ((fds[i].revents & POLLIN) == 0)
                    continue;

                char buffer[4096];
                const auto length = read (fds[i].fd, buffer, sizeof (buffer) - 1);

                if (length > 0)
                {
                    buffer[length] = 0;

                    if (std::strncmp (buffer, "GET ", 4) == 0)
                        ++requests;
                }
            }
        }
    }

    int listener = -1;
    std::vector<int> connections;   // server thread only until it has ended
    std::atomic<bool> running { true };
    std::thread thread;
};

// urid:map over a growing table (the host's thread only, as here).
struct UridTable
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridTable*> (handle)->uris;

        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    std::vector<std::string> uris;
    LV2_URID_Map feature { this, map };
};

void writeSettings (const std::string& file, int port)
{
    std::ofstream out (file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        << "  <VALUE name=\"advertisementServiceAddress\" val=\"http://127.0.0.1:" << port << "/svc\"/>\n"
        << "</PROPERTIES>\n";

    if (! out)
        fail ("could not write the settings file " + file);
}

template <typename Condition>
bool waitFor (Condition condition, int timeoutMs, const LV2UI_Idle_Interface* idle, LV2UI_Handle ui)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        if (idle != nullptr)
            idle->idle (ui);

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

// One round: load, open the editor, let its request hang, close, end and unload. Returns the
// names of the plug-in's threads and child processes still there once the instance has ended
// (none when it passed).
std::vector<std::string> runRound (const std::string& bundle, const std::string& binary, const std::string& uri,
                                   Display* display, const std::set<std::string>& hostThreads, HangingServer& server)
{
    void* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        fail (std::string ("dlopen: ") + dlerror());

    auto pluginEntry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));

    if (pluginEntry == nullptr || uiEntry == nullptr)
        fail ("the binary has no LV2 entry points");

    const auto* plugin = pluginEntry (0);
    const auto* uiDescriptor = uiEntry (0);

    if (plugin == nullptr || uiDescriptor == nullptr || uri != plugin->URI)
        fail ("the binary does not describe " + uri);

    UridTable urids;
    int32_t maxBlock = 512;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, UridTable::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock),
          UridTable::map (&urids, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* pluginFeatures[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto instance = plugin->instantiate (plugin, 48000.0, bundle.c_str(), pluginFeatures);

    if (instance == nullptr)
        fail ("the plug-in did not instantiate");

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow (display, parent);
    XFlush (display);

    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, instance };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* uiFeatures[] = { &mapFeature, &optionsFeature, &parentFeature, &instanceFeature, &idleFeature, nullptr };

    const auto requestsBefore = server.requests.load();
    LV2UI_Widget widget = nullptr;
    auto ui = uiDescriptor->instantiate (uiDescriptor, uri.c_str(), bundle.c_str(),
                                         [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                         nullptr, &widget, uiFeatures);

    if (ui == nullptr)
        fail ("the editor did not open");

    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));

    if (! waitFor ([&] { return server.requests.load() > requestsBefore; }, 20000, idle, ui))
        fail ("the editor made no advertisement request");

    // The host closes the song at once: editor, instance, library.
    uiDescriptor->cleanup (ui);
    plugin->cleanup (instance);

    // A thread that has just ended can stay listed for a moment (with no name once the system is
    // taking it down); a thread really left behind is still there half a second later.
    std::vector<std::string> left;

    for (int look = 0; look < 50; ++look)
    {
        left.clear();

        for (const auto& [id, name] : threadsByName())
            if (hostThreads.count (id) == 0 && ! name.empty())
                left.push_back (name + " (" + id + ")");

        for (const auto& child : childProcesses())
            left.push_back ("child process " + child);

        if (left.empty())
            break;

        usleep (10000);
    }

    dlclose (library);
    XDestroyWindow (display, parent);
    XFlush (display);
    return left;
}
}

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::printf ("usage: plugin_unload_host BUNDLE_DIR BINARY_NAME URI SETTINGS_FILE [ROUNDS]\n");
        return 2;
    }

    const std::string bundle = std::string (argv[1]) + "/";
    const std::string binary = bundle + argv[2];
    const std::string uri = argv[3];
    const int rounds = argc > 5 ? std::max (1, std::atoi (argv[5])) : 1;

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        fail ("no display");

    HangingServer server;
    writeSettings (argv[4], server.port);

    std::set<std::string> hostThreads;

    for (const auto& [id, name] : threadsByName())
        hostThreads.insert (id);

    for (int round = 1; round <= rounds; ++round)
    {
        const auto left = runRound (bundle, binary, uri, display, hostThreads, server);

        if (! left.empty())
        {
            std::string names;

            for (const auto& name : left)
                names += (names.empty() ? "" : ", ") + name;

            fail ("round " + std::to_string (round) + ": left running after the instance ended: " + names);
        }
    }

    const auto stillMapped = dlopen (binary.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
    XCloseDisplay (display);
    std::printf ("plugin-unload: PASS rounds=%d requests=%d library-%s\n", rounds, server.requests.load(),
                 stillMapped ? "kept-loaded-by-the-system" : "unloaded");
    return 0;
}
