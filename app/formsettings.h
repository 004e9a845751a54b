#pragma once

#include <string>

// Where the main window keeps its place and its member filters: sections, keys and defaults.
namespace FormSettings {
inline constexpr const char* WindowSection = "Window";
inline constexpr const char* TopKey = "Top";
inline constexpr const char* LeftKey = "Left";
inline constexpr int DefaultTop = 0;
inline constexpr int DefaultLeft = 0;
inline constexpr const char* FiltersSection = "Filters";
inline constexpr const char* FilterKeyPrefix = "Filter"; // Filter0, Filter1, ...

// The settings file of a program: its path with ".INI" in place of the extension, or added
// when the file name has none ("/opt/x/glimber" -> "/opt/x/glimber.INI").
std::string PathForProgram(const std::string& programPath);
} // namespace FormSettings
