/*
 * Words a notice for the error output, checking on disk whether a folder it names is missing.
 */
#include "noticeline.h"

#include "inouterror.h"
#include "runreport.h"

#include <cerrno>
#include <sys/stat.h>

std::string NoticeLine(const TSearchNotice& notice) {
    TSearchNotice said = notice;
    struct stat st {};
    // A folder that exists by now keeps its original message.
    if (notice.PathIsFolder && notice.Code == EInOutError::CodeFromErrno(ENOENT, TPathKind::Folder) &&
        stat(notice.Path.c_str(), &st) != 0 && errno == ENOENT)
        said.Message = "Folder not found";
    return TRunReport::Line(said);
}
