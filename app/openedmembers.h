#pragma once

#include "searchsettings.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TScratchFolder;

// Members of archives written out for the desktop's programs to open: each read-only, in a private
// folder of Glimber's own (a scratch folder, so that a crash leaves nothing that the next run does
// not clear away), which goes when this does, at exit.
class TOpenedMembers : public QObject {
    Q_OBJECT
public:
    explicit TOpenedMembers(QObject* parent = nullptr);
    // Stops the writing still under way and removes the folder with everything in it.
    ~TOpenedMembers() override;

    // Writes `member` of `archive` out on a thread of its own, with the extraction a search with
    // `settings` makes, then hands the file to the desktop. An error box says when it cannot be.
    void Open(const std::string& archive, const TSearchSettings& settings, const std::string& member);

    // The folder the members go to; empty before the first Open.
    std::string FolderPath() const;

private:
    void Written(const std::string& path, bool written, const std::string& member);

    std::unique_ptr<TScratchFolder> FFolder;
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FWriters;
    unsigned FOpened = 0;
};
