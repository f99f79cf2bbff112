/*
 * Runs Ardour's command-line tools as child processes inside a throwaway home folder and hands
 * back their exit code and output. The constructor writes the configuration before any tool
 * starts, and the destructor deletes the folder with everything in it. Scans and sessions both go
 * through run(), which blocks until the child ends. They share the folder, so the cache a scan
 * leaves is there for later sessions; scan before loading the VST3 plug-in.
 */
#include "ArdourSession.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
constexpr const char* luaToolPath = "/usr/bin/ardour7-lua";
constexpr const char* libraryFolderPath = "/usr/lib/ardour7";
constexpr const char* sessionScript = VOCALYNX_DAW_SCRIPTS_DIR "/session.lua";

// Where Debian installs LV2 plug-ins, among them the peer that the tests
// score beside Vocalynx. No Vocalynx bundle is ever installed there.
constexpr const char* systemLv2Folder = "/usr/lib/lv2";

// Every Ardour run ends by itself; a hang is cut off and fails the test.
constexpr const char* timeLimitSeconds = "240";

bool isExecutable (const std::string& path)
{
    // This also fails for a missing file, so one test covers absent and not executable.
    return ::access (path.c_str(), X_OK) == 0;
}

void writeText (const fs::path& path, const std::string& text)
{
    fs::create_directories (path.parent_path());
    std::ofstream (path) << text;
}

// The dummy backend is hidden unless the configuration shows it; the VST3
// search path is the build tree's VST3 folder alone.
std::string configuration (const std::string& vst3Folder)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Ardour>\n"
           "  <Config>\n"
           "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
           "    <Option name=\"plugin-path-vst3\" value=\""
           + vst3Folder
           + "\"/>\n"
             "  </Config>\n"
             "</Ardour>\n";
}

// 32-bit float WAV, file names from the export's name alone.
const char* const exportPreset = R"(<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="5f1c9a52-8d3e-4b7a-9c61-2e0f4d8b7a10" name="Vocalynx test float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
)";
} // namespace

std::optional<ArdourWorld::Tools> ArdourWorld::findTools()
{
    Tools found { luaToolPath, std::string (libraryFolderPath) + "/ardour-vst3-scanner", libraryFolderPath };
    if (isExecutable (found.lua) && isExecutable (found.vst3Scanner))
        return found;
    return std::nullopt;
}

ArdourWorld::ArdourWorld (Tools toolsIn, const std::string& vst3BundleIn, const std::string& lv2BundleIn)
    : tools (std::move (toolsIn)), vst3Bundle (vst3BundleIn), lv2Bundle (lv2BundleIn)
{
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string. Only a
    // folder that was really created becomes the root.
    std::string pattern = (fs::temp_directory_path() / "vocalynx-daw-XXXXXX").string();
    if (::mkdtemp (pattern.data()) != nullptr)
        root = pattern;

    const auto config = fs::path (root) / "home" / ".config" / "ardour7";
    // The search path names the folder holding the bundle: for /build/VST3/Name.vst3 it is
    // /build/VST3.
    writeText (config / "config", configuration (fs::path (vst3Bundle).parent_path().string()));
    writeText (config / "export" / "vocalynx-test.preset", exportPreset);
}

ArdourWorld::~ArdourWorld()
{
    // With an error code remove_all reports a failure instead of throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    if (! root.empty())
        fs::remove_all (root, ignored);
}

std::map<std::string, std::string> ArdourWorld::ardourEnvironment() const
{
    // The XDG folders are set as well as HOME, because inherited values would otherwise take
    // precedence over it.
    const auto home = fs::path (root) / "home";
    return {
        { "HOME", home.string() },
        { "XDG_CONFIG_HOME", (home / ".config").string() },
        { "XDG_CACHE_HOME", (home / ".cache").string() },
        { "XDG_DATA_HOME", (home / ".local" / "share").string() },
        { "LV2_PATH", fs::path (lv2Bundle).parent_path().string() + ":" + systemLv2Folder },
        { "LD_LIBRARY_PATH", tools.libraryFolder },
    };
}

ArdourWorld::Outcome ArdourWorld::scanVst3()
{
    auto outcome = run ({ tools.vst3Scanner, "-f", vst3Bundle }, {});

    // Ardour keeps a cache entry only while it is newer than the bundle, in
    // whole seconds: a bundle built in the second of the scan would be left
    // out. The entry is dated clearly after the bundle's newest file.
    std::error_code error;
    // The folder's own time does not show changes to files deeper inside, so every entry is
    // visited too.
    auto newest = fs::last_write_time (vst3Bundle, error);
    for (const auto& entry : fs::recursive_directory_iterator (vst3Bundle, error))
        newest = std::max (newest, fs::last_write_time (entry.path(), error));

    const auto cache = fs::path (root) / "home" / ".cache" / "ardour7" / "vst";
    // With the newest file at 12:00:10 and the clock at 12:00:11, entries are dated 12:00:12; once
    // the clock is past that, the current time is used.
    for (const auto& entry : fs::directory_iterator (cache, error))
        fs::last_write_time (entry.path(), std::max (fs::file_time_type::clock::now(), newest + std::chrono::seconds (2)), error);

    return outcome;
}

ArdourWorld::Outcome ArdourWorld::runSession (const std::string& steps, const std::map<std::string, std::string>& environment)
{
    auto all = environment;
    all["VOCALYNX_STEPS"] = steps;
    return run ({ tools.lua, sessionScript }, all);
}

ArdourWorld::Outcome ArdourWorld::run (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
{
    // Later layers overwrite earlier ones: the inherited environment, then the private folders,
    // then the caller's values. Splitting at the first equals sign keeps later ones in the value,
    // so A=b=c gives A the value b=c.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        if (const auto equals = text.find ('='); equals != std::string::npos)
            variables[text.substr (0, equals)] = text.substr (equals + 1);
    }
    for (const auto& [key, value] : ardourEnvironment())
        variables[key] = value;
    for (const auto& [key, value] : environment)
        variables[key] = value;

    std::vector<std::string> assignments;
    assignments.reserve (variables.size());
    for (const auto& [key, value] : variables)
        assignments.emplace_back (key).append ("=").append (value);

    // When the limit passes, timeout stops the tool and exits with 124, which callers see as a
    // failed run.
    std::vector<std::string> words { "/usr/bin/timeout", timeLimitSeconds };
    words.insert (words.end(), arguments.begin(), arguments.end());

    // These arrays point into the strings of words and assignments, so neither vector may change
    // from here until the spawn. Both arrays must end with a null pointer.
    std::vector<char*> argv, envp;
    argv.reserve (words.size() + 1);
    envp.reserve (assignments.size() + 1);
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);
    for (auto& assignment : assignments)
        envp.push_back (assignment.data());
    envp.push_back (nullptr);

    // A file, unlike a pipe, cannot fill up and block the child while the parent only waits. Each
    // run truncates it, so the output is that of one run.
    const auto log = (fs::path (root) / "ardour-output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // This must follow the opening of descriptor 1. Sharing one file offset keeps output and
    // errors from overwriting each other.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    Outcome outcome;
    pid_t pid = -1;
    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        // A child ended by a signal has no exit code and gives -1, as does a failed spawn.
        outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    posix_spawn_file_actions_destroy (&actions);

    std::ifstream file (log);
    std::ostringstream text;
    text << file.rdbuf();
    outcome.output = text.str();
    return outcome;
}

std::vector<std::string> linesTagged (const std::string& output, const std::string& word)
{
    std::vector<std::string> lines;
    std::istringstream stream (output);
    // The colon keeps longer words from matching: for "latency", the line "latency:VST3Mono:1204"
    // yields "VST3Mono:1204".
    const auto tag = word + ":";
    for (std::string line; std::getline (stream, line);)
        if (line.rfind (tag, 0) == 0)
            lines.push_back (line.substr (tag.size()));
    return lines;
}
