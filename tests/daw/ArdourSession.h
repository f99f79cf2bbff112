#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// A private Ardour 7 for one test run: its own home, configuration and cache
// folders in a fresh temporary folder (so the user's Ardour setup is never
// read or changed), the dummy audio backend, the build tree's VST3 and LV2
// bundles and a float WAV export preset. Sessions are driven by
// tests/daw/ardour/session.lua through Ardour's headless Lua tool.
class ArdourWorld
{
public:
    // Ardour's headless Lua tool and VST3 scanner, when Ardour is installed.
    struct Tools
    {
        std::string lua, vst3Scanner, libraryFolder;
    };
    static std::optional<Tools> findTools();

    ArdourWorld (Tools tools, const std::string& vst3Bundle, const std::string& lv2Bundle);
    ~ArdourWorld();
    ArdourWorld (const ArdourWorld&) = delete;
    ArdourWorld& operator= (const ArdourWorld&) = delete;

    const std::string& folder() const { return root; }

    struct Outcome
    {
        int exitCode = -1;
        std::string output; // standard output and error together
    };

    // Lets Ardour's scanner index the VST3 bundle, as Ardour does before it
    // can load a VST3 plug-in.
    Outcome scanVst3();

    // Runs session.lua with the given steps and environment.
    Outcome runSession (const std::string& steps, const std::map<std::string, std::string>& environment);

private:
    Outcome run (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);
    std::map<std::string, std::string> ardourEnvironment() const;

    Tools tools;
    std::string vst3Bundle, lv2Bundle;
    std::string root;
};

// The lines of Ardour's output that start with word + ":", without that word.
std::vector<std::string> linesTagged (const std::string& output, const std::string& word);
