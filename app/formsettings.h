#pragma once

#include <string>

// Where the main window keeps its place, its member filters and what else the search was set to:
// sections, keys and defaults.
namespace FormSettings {
inline constexpr const char* WindowSection = "Window";
inline constexpr const char* TopKey = "Top";
inline constexpr const char* LeftKey = "Left";
inline constexpr int DefaultTop = 0;
inline constexpr int DefaultLeft = 0;
inline constexpr const char* FiltersSection = "Filters";
inline constexpr const char* FilterKeyPrefix = "Filter"; // Filter0, Filter1, ...
// The archive mask as typed, and the two check boxes as 1 (ticked) or 0; a value that does not read
// as a number reads as unticked.
inline constexpr const char* SearchSection = "Search";
inline constexpr const char* ArchiveMaskKey = "ArchiveMask";
inline constexpr const char* DefaultArchiveMask = "*.zip";
inline constexpr const char* SubDirectoriesKey = "IncludeSubDirectories";
inline constexpr bool DefaultSubDirectories = false;
inline constexpr const char* CaseSensitiveKey = "CaseSensitive";
inline constexpr bool DefaultCaseSensitive = false;

// The settings file of a program: its path with ".INI" in place of the extension, or added
// when the file name has none ("/opt/x/glimber" -> "/opt/x/glimber.INI").
std::string PathForProgram(const std::string& programPath);

// What decides where the settings file lives, looked up apart from the rule so that the rule can be
// tried with any facts.
struct TPlaceFacts {
    bool BesideProgramExists = false;   // PathForProgram's file is there
    bool ProgramFolderWritable = false; // a file can be made beside the program
    std::string XdgConfigHome;          // $XDG_CONFIG_HOME, empty when unset
    std::string Home;                   // $HOME, empty when unset
};

TPlaceFacts LookUpPlaceFacts(const std::string& programPath);

// PathForProgram's file when it exists or its folder is writable, so a copy run from its own folder
// stays portable; otherwise "glimber/glimber.INI" in the user's configuration folder:
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config. Without either the file stays
// beside the program, and saving reports the refused write.
std::string ChoosePath(const std::string& programPath, const TPlaceFacts& facts);

// ChoosePath with the facts of this moment.
std::string PathForInstalledProgram(const std::string& programPath);
} // namespace FormSettings
