/*
 * Writes single members out to files and has the desktop open them. Open makes the scratch folder
 * on first use and a numbered folder inside it, then starts a thread that runs ExtractMember. The
 * thread posts its result to Written, which runs on this object's thread and may therefore show
 * boxes.
 */
#include "openedmembers.h"

#include "memberextraction.h"
#include "membername.h"
#include "scratchfolder.h"
#include "userinteraction.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// The file name a member is opened under: the last piece of its name, which tells the desktop its
// type, made safe to write.
std::string OpenedName(const std::string& member) {
    // The innermost level is taken first, then its folders are cut off at either kind of slash:
    // "docs/old\plan.txt" becomes "plan.txt".
    const std::size_t nesting = member.rfind(NestingSeparator);
    std::string name = nesting == std::string::npos ? member : member.substr(nesting + std::strlen(NestingSeparator));
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    name = EscapeNamePiece(name);
    // The limit of 200 bytes applies to the escaped name, the one that is written. The substitute
    // has no extension.
    return name.empty() || name.size() > 200 ? "member" : name;
}

} // namespace

TOpenedMembers::TOpenedMembers(QObject* parent) : QObject(parent) {}

TOpenedMembers::~TOpenedMembers() {
    // The writers use FStop and write under FFolder, so all must have ended before the members are
    // destroyed and the folder goes.
    FStop = true;
    for (std::thread& writer : FWriters)
        writer.join();
}

std::string TOpenedMembers::FolderPath() const {
    return FFolder ? FFolder->Path() : std::string();
}

void TOpenedMembers::Open(const std::string& archive, const TSearchSettings& settings, const std::string& member) {
    try {
        // After a failure FFolder is still null, so the next Open tries again.
        if (!FFolder)
            FFolder = MakeScratchFolder();
    } catch (const EScratchFolder& error) {
        UserInteraction().ShowError(error.what());
        return;
    }
    // A folder of its own per member, so that two members of one name can both be open.
    const std::string folder = FFolder->Path() + "/" + std::to_string(++FOpened);
    if (mkdir(folder.c_str(), 0700) != 0) {
        UserInteraction().ShowError("Cannot Create Directory {" + folder + "}");
        return;
    }
    const std::string target = folder + "/" + OpenedName(member);
    // Everything is captured by value, since the caller's strings, such as those of a matches
    // window, may be gone before the extraction ends.
    FWriters.emplace_back([this, archive, settings, member, target] {
        bool written = false;
        try {
            written = ExtractMember(archive, settings, member, target, [this] { return FStop.load(); }, {});
        } catch (const std::exception&) {
            written = false;
        }
        // Once stopping has begun, a member left unwritten is not reported.
        if (!FStop)
            QMetaObject::invokeMethod(
                this, [this, target, written, member] { Written(target, written, member); }, Qt::QueuedConnection);
    });
}

void TOpenedMembers::Written(const std::string& path, bool written, const std::string& member) {
    if (written)
        UserInteraction().OpenFile(path);
    else
        UserInteraction().ShowError("Cannot write " + member + " to open it");
}
