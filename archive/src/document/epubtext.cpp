/*
 * Reads an e-book in three steps, each needing the result of the one before: the container names
 * the package document, the package document gives the chapters in reading order, and each
 * chapter's blocks go to the writer as lines. The first read that fails ends the whole with its
 * problem, but a listed chapter that the archive does not hold is passed over.
 */
#include "epubtext.h"

#include "blocktext.h"
#include "documenttext.h"
#include "packageparts.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// A spine lists this many chapters at most; more is no book.
constexpr std::size_t MaxChapters = 100000;

const TBlockRules ChapterRules{
    .Lines = {"p",   "h1",      "h2",      "h3",    "h4",      "h5",         "h6",         "li",
              "dt",  "dd",      "td",      "th",    "caption", "figcaption", "blockquote", "pre",
              "div", "section", "article", "aside", "header",  "footer",     "address",    "body"},
    .Joins = {},
    .Skips = {"head", "script", "style"},
    .TextIn = {},
    .Tabs = {},
    .Breaks = {"br"},
    .Hyphens = {},
    .Spaces = {},
};

// The package document's path, from META-INF/container.xml.
class TContainerHandler final : public TXmlHandler {
public:
    void Start(std::string_view name, const char* const* attributes) override {
        const char* path = XmlAttribute(attributes, "full-path");
        // The first rootfile with a path counts; later ones change nothing.
        if (name == "rootfile" && path && Package.empty())
            Package = path;
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}
    std::string Package;
};

// The chapters a package document lists in its spine, as part names.
class TPackageHandler final : public TXmlHandler {
public:
    // Only a view of the package's path is held, so the string behind it must outlive this
    // handler.
    explicit TPackageHandler(std::string_view package) : FPackage(package) {}
    void Start(std::string_view name, const char* const* attributes) override {
        // An item's href is relative to the package document: with the package at
        // "OEBPS/content.opf", "text/one.xhtml" is stored as "OEBPS/text/one.xhtml". Of two items
        // with the same id the first stays.
        const char* id = XmlAttribute(attributes, "id");
        const char* href = XmlAttribute(attributes, "href");
        const char* type = XmlAttribute(attributes, "media-type");
        // A spine may list pictures too; only XHTML holds text to read.
        if (name == "item" && id && href && type && std::string_view(type) == "application/xhtml+xml" &&
            FItems.size() < MaxChapters)
            FItems.emplace(id, ResolvePartName(FPackage, href));
        const char* idref = XmlAttribute(attributes, "idref");
        // Only the id is noted here; it is looked up in Chapters, once the whole manifest has been
        // read.
        if (name == "itemref" && idref && FSpine.size() < MaxChapters)
            FSpine.emplace_back(idref);
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

    std::vector<std::string> Chapters() const {
        std::vector<std::string> chapters;
        // Ids without an XHTML item drop out here, before chapters are numbered, so a picture in
        // the spine takes no number.
        for (const std::string& id : FSpine)
            if (const auto item = FItems.find(id); item != FItems.end())
                chapters.push_back(item->second);
        return chapters;
    }

private:
    std::string_view FPackage;
    std::map<std::string, std::string> FItems; // manifest: id, part
    std::vector<std::string> FSpine;           // ids
};

} // namespace

TArchiveStatus ReadEpub(TPackageParts& parts, TDocumentTextWriter& writer) {
    TContainerHandler container;
    if (TArchiveStatus read = parts.Read("META-INF/container.xml", container); !read.Ok())
        return read;
    TPackageHandler package(container.Package);
    if (TArchiveStatus read = parts.Read(container.Package, package); !read.Ok())
        return read;
    std::size_t number = 0;
    for (const std::string& chapter : package.Chapters()) {
        // Counted before the part is looked for: when the second chapter's part is absent, the
        // next is still "chapter 3".
        ++number;
        if (!parts.Find(chapter))
            continue;
        writer.Place("chapter " + std::to_string(number) + ", paragraph", true);
        TBlockTextHandler handler(ChapterRules, writer);
        if (TArchiveStatus read = parts.Read(chapter, handler); !read.Ok())
            return read;
        // Text left after the last block is ended here, or it would run into the next chapter and
        // stand under its place.
        if (TArchiveStatus ended = writer.EndLine(); !ended.Ok())
            return ended;
    }
    return {};
}
