#include "host/ScreenCapture.h"
#include "support/ScratchFolder.h"

#include <editor/VocalynxEditor.h>
#include <plugin/VocalynxProcessor.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr int editorWidth = 1000;
constexpr int editorHeight = 830;
constexpr int startupSeconds = 20;
constexpr int closingSeconds = 10;

// The stand-alone program started as a user starts it, with its own home
// folder (its settings go to ~/.config) in a process group of its own, so
// that the test can tell whether anything it started is still running. Its
// standard output and error go to files in the home folder.
class StandaloneProcess
{
public:
    enum class Display
    {
        inherited,
        none
    };

    explicit StandaloneProcess (const juce::File& homeFolder, std::vector<std::string> options = {}, Display display = Display::inherited)
        : home (homeFolder)
    {
        const auto homeVariable = "HOME=" + home.getFullPathName().toStdString();
        std::vector<std::string> environment { homeVariable };
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp (*variable, "HOME=", 5) != 0 && std::strncmp (*variable, "JACK_", 5) != 0
                && (display == Display::inherited || std::strncmp (*variable, "DISPLAY=", 8) != 0))
                environment.emplace_back (*variable);

        std::vector<char*> environmentPointers;
        environmentPointers.reserve (environment.size() + 1);
        for (auto& variable : environment)
            environmentPointers.push_back (variable.data());
        environmentPointers.push_back (nullptr);

        std::vector<std::string> words { VOCALYNX_STANDALONE_PROGRAM };
        words.insert (words.end(), options.begin(), options.end());
        std::vector<char*> arguments;
        arguments.reserve (words.size() + 1);
        for (auto& word : words)
            arguments.push_back (word.data());
        arguments.push_back (nullptr);

        const auto outPath = outFile().getFullPathName().toStdString();
        const auto errPath = errFile().getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);
        if (posix_spawn (&pid, arguments[0], &actions, &attributes, arguments.data(), environmentPointers.data()) != 0)
            pid = -1;
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }

    std::string out() const { return outFile().loadFileAsString().toStdString(); }
    std::string err() const { return errFile().loadFileAsString().toStdString(); }
    void sendSignal (int signalNumber) const { kill (pid, signalNumber); }

    ~StandaloneProcess()
    {
        if (pid > 0 && ! exitStatus.has_value())
        {
            kill (-pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }

    // The exit status once the program has ended within the time given.
    std::optional<int> waitForExit (int seconds)
    {
        for (int tenth = 0; tenth < seconds * 10 && ! exitStatus.has_value(); ++tenth)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
                exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            else
                usleep (100 * 1000);
        }
        return exitStatus;
    }

    // The commands of every process still in the program's group a moment
    // after it ended, empty when nothing it started outlived it. The moment
    // is for the framework's theme query (a short gsettings run at start),
    // which a stop signal arriving that early leaves to finish on its own.
    std::string leftRunning() const
    {
        for (int tenth = 0; tenth < 30 && kill (-pid, 0) == 0; ++tenth)
            usleep (100 * 1000);

        std::string names;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto stat = entry.getChildFile ("stat").loadFileAsString();
            const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
            const auto fields = juce::StringArray::fromTokens (afterName, " ", "");
            if (fields.size() > 2 && fields[2].getIntValue() == pid)
                names += stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false).toStdString()
                         + " (" + fields[0].toStdString() + ") ";
        }
        return names;
    }

private:
    juce::File outFile() const { return home.getChildFile ("standalone-out.txt"); }
    juce::File errFile() const { return home.getChildFile ("standalone-err.txt"); }

    juce::File home;
    pid_t pid = -1;
    std::optional<int> exitStatus;
};

struct FoundWindow
{
    Window window = 0;
    std::string title;
    juce::Rectangle<int> screenArea;
};

class XDisplay
{
public:
    // A window manager makes the atoms of the close protocol exist before any
    // program starts; the framework looks them up only if they do, so on a
    // bare virtual display this stands in for the window manager.
    XDisplay()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        previousErrorHandler = XSetErrorHandler (skipWindowsThatWentAway);
        wmProtocols = XInternAtom (display, "WM_PROTOCOLS", False);
        wmDeleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
        XFlush (display);
    }
    ~XDisplay()
    {
        if (display == nullptr)
            return;
        XCloseDisplay (display);
        XSetErrorHandler (previousErrorHandler);
    }

    bool isOpen() const { return display != nullptr; }

    // The first window whose title starts with the prefix, once its title
    // also holds the text asked for; a program may show its window before it
    // has given it its final title. After the time given, the window as it
    // is then, if there is one.
    std::optional<FoundWindow> waitForWindowTitled (const std::string& prefix, int seconds, const std::string& alsoHolding = {})
    {
        std::optional<FoundWindow> found;
        for (int tenth = 0; tenth < seconds * 10; ++tenth)
        {
            found = findBelow (DefaultRootWindow (display), prefix);
            if (found.has_value() && found->title.find (alsoHolding) != std::string::npos)
                return found;
            usleep (100 * 1000);
        }
        return found;
    }

    // What a window manager sends when the user clicks a window's close button.
    void askToClose (Window window)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = wmProtocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) wmDeleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    }

private:
    // Windows of a program that is closing disappear while the tree is being
    // walked; the calls on them then fail and the walk goes on without them,
    // where the default handler would end the test process.
    static int skipWindowsThatWentAway (::Display* failing, XErrorEvent* error)
    {
        if (error->error_code == BadWindow || error->error_code == BadDrawable)
            return 0;
        return previousErrorHandler != nullptr ? previousErrorHandler (failing, error) : 0;
    }

    // The title as the window manager reads it; the framework stores it as
    // UTF-8 text, which XFetchName does not return.
    std::string titleOf (Window window)
    {
        XTextProperty property {};
        if (XGetWMName (display, window, &property) == 0 || property.value == nullptr)
            return {};
        std::string title (reinterpret_cast<const char*> (property.value), property.nitems);
        XFree (property.value);
        return title;
    }

    std::optional<FoundWindow> findBelow (Window parent, const std::string& prefix)
    {
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
            return std::nullopt;

        std::optional<FoundWindow> found;
        for (unsigned int i = 0; i < count && ! found.has_value(); ++i)
        {
            XWindowAttributes attributes {};
            if (const auto title = titleOf (children[i]); ! title.empty())
            {
                if (title.rfind (prefix, 0) == 0 && XGetWindowAttributes (display, children[i], &attributes) != 0
                    && attributes.map_state == IsViewable)
                {
                    int x = 0, y = 0;
                    Window child = 0;
                    XTranslateCoordinates (display, children[i], root, 0, 0, &x, &y, &child);
                    found = FoundWindow { children[i], title, { x, y, attributes.width, attributes.height } };
                }
            }
            if (! found.has_value())
                found = findBelow (children[i], prefix);
        }

        if (children != nullptr)
            XFree (children);
        return found;
    }

    ::Display* display;
    Atom wmProtocols = 0, wmDeleteWindow = 0;
    static inline XErrorHandler previousErrorHandler = nullptr;
};

juce::File outputFolder()
{
    auto folder = juce::File (VOCALYNX_TEST_OUTPUT_DIR).getChildFile ("standalone");
    folder.createDirectory();
    return folder;
}

void savePng (const juce::Image& image, const juce::String& name)
{
    auto file = outputFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// The editor as the plug-in draws it, off screen, for a processor that has
// not run: what the stand-alone window shows while no audio device is open.
juce::Image editorAsDrawnByThePlugin()
{
    VocalynxProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (editorWidth, editorHeight);
    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    return image;
}

double meanDifference (const juce::Image& window, juce::Point<int> origin, const juce::Image& editor, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const auto a = window.getPixelAt (origin.x + x, origin.y + y);
            const auto b = editor.getPixelAt (x, y);
            sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
            ++count;
        }
    return count > 0 ? sum / (3.0 * count) : 255.0;
}

// Where the editor sits inside the window, below the window's title bar and
// any notice: the offset at which the editor's header matches best.
juce::Point<int> editorOrigin (const juce::Image& window, const juce::Image& editor)
{
    // The band of the header with the title and the buttons: unlike the
    // plain gradient above it, it matches in one place only.
    const juce::Rectangle<int> header { 0, 14, editorWidth, 36 };
    juce::Point<int> best;
    double bestDifference = 1.0e9;
    for (int y = 0; y + editorHeight <= window.getHeight(); ++y)
        for (int x = 0; x + editorWidth <= window.getWidth(); ++x)
        {
            const auto difference = meanDifference (window, { x, y }, editor, header);
            if (difference < bestDifference)
            {
                bestDifference = difference;
                best = { x, y };
            }
        }
    return best;
}
} // namespace

TEST (Standalone, OpensWithoutAnAudioDeviceSaysSoAndClosesCleanly)
{
    if (! ScreenCapture::displayAvailable())
        GTEST_SKIP() << "no X display; this test runs under xvfb-run";

    XDisplay display;
    ASSERT_TRUE (display.isOpen());

    ScratchFolder home;
    StandaloneProcess program (home.folder());
    ASSERT_TRUE (program.started()) << VOCALYNX_STANDALONE_PROGRAM;

    const auto window = display.waitForWindowTitled ("Vocalynx", startupSeconds, "no audio device");
    ASSERT_TRUE (window.has_value()) << "no window appeared";
    EXPECT_NE (window->title.find ("no audio device"), std::string::npos) << window->title;
    EXPECT_GE (window->screenArea.getWidth(), editorWidth);
    EXPECT_GE (window->screenArea.getHeight(), editorHeight);

    const auto editor = editorAsDrawnByThePlugin();
    savePng (editor, "editor-offscreen.png");

    // The window is looked at again, where it is then, until the editor has
    // painted its first frames, which on a busy machine takes longer than the
    // usual moment.
    constexpr double matchingLevels = 4.0;
    const juce::Rectangle<int> whole { 0, 0, editorWidth, editorHeight };
    double difference = 255.0;
    for (int look = 0; look < startupSeconds && difference >= matchingLevels; ++look)
    {
        usleep (1000 * 1000);
        const auto current = display.waitForWindowTitled ("Vocalynx", startupSeconds);
        ASSERT_TRUE (current.has_value()) << "the window went away";
        const auto shot = ScreenCapture::grab (current->screenArea);
        ASSERT_TRUE (shot.isValid());
        savePng (shot, "standalone-window.png");

        const auto origin = editorOrigin (shot, editor);
        difference = meanDifference (shot, origin, editor, whole);
        std::printf ("editor found at %s in the window, mean difference %.2f levels\n", origin.toString().toRawUTF8(), difference);
    }
    EXPECT_LT (difference, matchingLevels) << "the window shows the plug-in's editor";

    display.askToClose (window->window);
    const auto status = program.waitForExit (closingSeconds);
    ASSERT_TRUE (status.has_value()) << "the program did not end when its window was closed";
    EXPECT_EQ (*status, 0);
    EXPECT_EQ (program.leftRunning(), "");
}

// Without a display the program cannot show its window; it says so in one
// line instead of crashing, and what needs no window works anyway.
TEST (Standalone, AnswersWithoutADisplay)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        int exitStatus;
        const char* onOutput;
        const char* onError;
    };

    const Case cases[] = {
        { "--help", { "--help" }, 0, "Usage: vocalynx [--help | --version]", "" },
        { "--version", { "--version" }, 0, "Vocalynx 1.0.0\n", "" },
        { "a plain start", {}, 1, "", "Vocalynx: cannot open the X display (DISPLAY is not set); the stand-alone program needs a graphical session\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder home;
        StandaloneProcess program (home.folder(), c.options, StandaloneProcess::Display::none);
        ASSERT_TRUE (program.started());

        const auto status = program.waitForExit (closingSeconds);
        ASSERT_TRUE (status.has_value()) << "the program did not end";
        EXPECT_EQ (*status, c.exitStatus);
        EXPECT_NE (program.out().find (c.onOutput), std::string::npos) << program.out();
        EXPECT_EQ (program.err(), c.onError);
        EXPECT_FALSE (home.file (".config").exists()) << "settings were written";
    }
}

namespace
{
juce::File settingsFileIn (const ScratchFolder& home)
{
    return home.file (".config").getChildFile ("Vocalynx.settings");
}

// Starts the program in the home folder, waits for its window and closes it.
void startAndClose (XDisplay& display, StandaloneProcess& program)
{
    ASSERT_TRUE (program.started());
    const auto window = display.waitForWindowTitled ("Vocalynx", startupSeconds);
    ASSERT_TRUE (window.has_value()) << "no window appeared";
    display.askToClose (window->window);
    const auto status = program.waitForExit (closingSeconds);
    ASSERT_TRUE (status.has_value()) << "the program did not end when its window was closed";
    EXPECT_EQ (*status, 0);
}
} // namespace

// A settings file the program cannot read would be replaced by defaults at
// the next save; it is kept aside whole and the program says where.
TEST (Standalone, KeepsUnreadableSettingsAside)
{
    if (! ScreenCapture::displayAvailable())
        GTEST_SKIP() << "no X display; this test runs under xvfb-run";

    XDisplay display;
    ASSERT_TRUE (display.isOpen());

    const auto deep = juce::String::repeatedString ("<a>", 50000) + juce::String::repeatedString ("</a>", 50000);

    // A host state in the framework's layout whose XML nests 50 000 deep.
    const auto deepState = [&deep] {
        const auto text = "<?xml version=\"1.0\"?><VOCALYNX>" + deep + "</VOCALYNX>";
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock().toBase64Encoding();
    }();
    const std::pair<const char*, juce::String> cases[] = {
        { "words, not settings", "my settings, typed by hand" },
        { "nested 50 000 deep", "<?xml version=\"1.0\"?>\n<PROPERTIES>" + deep + "</PROPERTIES>" },
        { "a plug-in state nested 50 000 deep",
          "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"filterState\" val=\"" + deepState + "\"/></PROPERTIES>" },
        { "a plug-in state of -1 bytes",
          "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"filterState\" val=\"-1.AAAAAAAA\"/></PROPERTIES>" },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        ScratchFolder home;
        const auto settings = settingsFileIn (home);
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (settings.replaceWithText (text));
        const auto written = settings.loadFileAsString();

        StandaloneProcess program (home.folder());
        startAndClose (display, program);

        const auto keptAside = settings.getSiblingFile ("Vocalynx.settings.bad");
        EXPECT_EQ (keptAside.loadFileAsString(), written);
        EXPECT_NE (program.err().find ("the settings file " + settings.getFullPathName().toStdString() + " cannot be read"), std::string::npos)
            << program.err();
        EXPECT_NE (program.err().find ("it is kept as " + keptAside.getFullPathName().toStdString()), std::string::npos) << program.err();
        EXPECT_TRUE (settings.loadFileAsString().contains ("filterState")) << "the program saved no settings of its own";
    }
}

// SIGTERM, as a session's end or a service manager sends it, saves the
// plug-in's state as closing the window does.
TEST (Standalone, SavesOnSigterm)
{
    if (! ScreenCapture::displayAvailable())
        GTEST_SKIP() << "no X display; this test runs under xvfb-run";

    XDisplay display;
    ASSERT_TRUE (display.isOpen());

    ScratchFolder home;
    StandaloneProcess program (home.folder());
    ASSERT_TRUE (program.started());
    ASSERT_TRUE (display.waitForWindowTitled ("Vocalynx", startupSeconds).has_value()) << "no window appeared";

    program.sendSignal (SIGTERM);
    const auto status = program.waitForExit (closingSeconds);
    ASSERT_TRUE (status.has_value()) << "the program did not end on SIGTERM";
    EXPECT_EQ (*status, 0);
    EXPECT_TRUE (settingsFileIn (home).loadFileAsString().contains ("name=\"filterState\"")) << "no plug-in state was saved";
    EXPECT_EQ (program.leftRunning(), "");
}
