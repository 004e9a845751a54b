#pragma once

#include "archiveresult.h"

#include <cstddef>
#include <memory>
#include <string_view>

class TDocumentMemory;
class TXmlReader;

// What a document's XML says, as a streaming reader meets it. Element and attribute names come
// without their namespace (the part before the prefix's colon is gone), so that an OOXML part in
// its strict namespaces reads as one in its transitional ones.
class TXmlHandler {
public:
    virtual ~TXmlHandler() = default;
    // `attributes`: name, value, name, value, ..., then null.
    virtual void Start(std::string_view name, const char* const* attributes) = 0;
    virtual void End(std::string_view name) = 0;
    // Character data, entities and character references already replaced; in any pieces.
    virtual void Text(std::string_view text) = 0;

protected:
    // Ends the reading that calls this handler: Feed returns `problem`.
    void StopReading(TArchiveProblem problem);

private:
    friend class TXmlReader;
    TXmlReader* FReader = nullptr; // the reading under way
};

// The value of the attribute `name` (without its namespace), or null.
const char* XmlAttribute(const char* const* attributes, std::string_view name);

// Reads one XML document in pieces with expat. Entity declarations are refused (no document of
// ours declares any, and expanding them is how a small file becomes a huge text): the reading
// stops with a NcDocumentUnreadable problem. References to entities that no declaration names
// (an XHTML &nbsp;) are given as the HTML character when they are among the usual ones, else
// dropped. The parser's memory is bounded, so that a huge name or attribute ends the reading
// instead of growing without end.
class TXmlReader {
public:
    static constexpr std::size_t DefaultMemoryLimit = 64u << 20;

    // `handler`, and `memory` when not null (what the parser holds is taken from it too), must
    // outlive this.
    explicit TXmlReader(TXmlHandler& handler, TDocumentMemory* memory = nullptr,
                        std::size_t memoryLimit = DefaultMemoryLimit);
    ~TXmlReader();
    TXmlReader(const TXmlReader&) = delete;
    TXmlReader& operator=(const TXmlReader&) = delete;

    // The next piece of the document; `last` for the end of it. Once a piece failed, every later
    // one fails the same way.
    TArchiveStatus Feed(std::string_view piece, bool last);
    // Ends the reading from inside a handler call, with `problem` as what Feed returns.
    void Stop(TArchiveProblem problem);

    struct TState; // what expat's callbacks reach, in the .cpp

private:
    std::unique_ptr<TState> FState;
};
