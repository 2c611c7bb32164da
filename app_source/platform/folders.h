// Per-user folders of the program (XDG base directories).
#pragma once

#include <string>

// The program's short name, which names its per-user folders.
constexpr char kProgramShortName[] = "VORP";

// $XDG_CONFIG_HOME/VORP, or ~/.config/VORP when the variable is unset, empty or not absolute.
std::string UserConfigFolder();
// $XDG_CACHE_HOME/VORP, or ~/.cache/VORP: files the program can make again when they are lost.
std::string UserCacheFolder();
// The writable files (log, backup, temporary files) are under UserDataFolder (platform/files.h).
// Creates the folder and its missing parents (mode 0700 for new ones); true when it exists afterwards.
bool MakeFolders(const std::string& path);
