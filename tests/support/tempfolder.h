#pragma once

#include <string>
#include <string_view>

// A fresh private folder (mode 0700) under the system temporary folder, removed with everything
// below it on destruction, even when a test left parts of it unreadable or unwritable.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(std::string_view name) const;

private:
    std::string FPath;
};
