/*
 * Finds parts of an OOXML package by way of relationships, which tie an id or a type to a part's
 * name. MainPart goes by the type in the package's own relationships; ListedParts first collects
 * the ids that a part's elements carry, then matches them with that part's relationships. Both
 * pass over relationships whose target is not in the package.
 */
#include "ooxmlparts.h"

#include "packageparts.h"
#include "xmlreader.h"

#include <utility>

namespace {

// A list names at most this many parts; more is no document.
constexpr std::size_t MaxListed = 100000;

// The value of a namespaced attribute `name` (r:id), which expat gives as "namespace\x01name";
// an element may also have a plain one of the same name (a slide's own numeric id).
const char* NamespacedAttribute(const char* const* attributes, std::string_view name) {
    for (; attributes && attributes[0]; attributes += 2) {
        const std::string_view full(attributes[0]);
        // The separator must stand right before the name: neither a plain "id" nor a namespaced
        // "guid" passes for "id".
        if (full.size() > name.size() && full.ends_with(name) && full[full.size() - name.size() - 1] == '\x01')
            return attributes[1];
    }
    return nullptr;
}

class TPartListHandler final : public TXmlHandler {
public:
    explicit TPartListHandler(std::string_view element) : FElement(element) {}
    void Start(std::string_view name, const char* const* attributes) override {
        // A full list ignores further elements and reports no problem.
        if (name != FElement || Listed.size() == MaxListed)
            return;
        const char* id = NamespacedAttribute(attributes, "id");
        const char* label = XmlAttribute(attributes, "name");
        if (id)
            Listed.emplace_back(id, label ? label : "");
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

    std::vector<std::pair<std::string, std::string>> Listed; // relationship id, name

private:
    std::string_view FElement;
};

} // namespace

TArchiveResult<std::string> MainPart(TPackageParts& parts, std::string_view type, std::string_view fallback) {
    TArchiveResult<std::vector<TRelationship>> rels = parts.Relationships("");
    if (!rels.Ok())
        return std::move(rels).Problem();
    // The first relationship of the type whose part is there wins. The fallback is returned
    // without a look whether it exists, so a missing one only shows when it is read.
    for (const TRelationship& rel : rels.Value())
        if (rel.Type == type && parts.Find(rel.Target))
            return rel.Target;
    return std::string(fallback);
}

TArchiveResult<std::vector<TListedPart>> ListedParts(TPackageParts& parts, const std::string& part,
                                                     std::string_view element) {
    TPartListHandler handler(element);
    if (TArchiveStatus read = parts.Read(part, handler); !read.Ok())
        return std::move(read).Problem();
    TArchiveResult<std::vector<TRelationship>> rels = parts.Relationships(part);
    if (!rels.Ok())
        return std::move(rels).Problem();
    std::vector<TListedPart> listed;
    // The outer loop runs over the elements, which keeps the order of the list and not that of the
    // relationships file.
    for (const auto& [id, name] : handler.Listed)
        for (const TRelationship& rel : rels.Value())
            if (rel.Id == id && parts.Find(rel.Target)) {
                listed.push_back({rel.Target, name});
                // One element gives one part at most, even when its id is declared twice.
                break;
            }
    return listed;
}
