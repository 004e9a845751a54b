/*
 * The reports are dropped and the permission query answers yes, so an observer overriding nothing
 * lets a run finish.
 */
#include "searchevents.h"

void TSearchEvents::FolderEntered(const std::string&, const TStringList&) {}
void TSearchEvents::ArchiveBegun(const std::string&, const std::string&) {}
void TSearchEvents::Hit(const TSearchHit&) {}
void TSearchEvents::ArchiveDone(bool) {}
void TSearchEvents::FolderDone() {}
void TSearchEvents::Notice(const TSearchNotice&) {}
bool TSearchEvents::MayGoOn() {
    return true;
}
