/*
 * Wraps expat so that a document can be fed in pieces and reported to a TXmlHandler by local
 * names, within a memory limit. The constructor ties the handler to the reader and sets up the
 * parser, Feed drives it, and the callbacks find their way back through the TState given as user
 * data. Expat's allocations pass through functions that count them against the reader current on
 * the thread, so each call that can allocate or free is made under a TCurrentState. The first
 * problem, from expat, a callback or the handler, is kept in the state and returned by every later
 * Feed.
 */
#include "xmlreader.h"

#include "documentmemory.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

// Names come as "namespace\x01local" from a parser made with this separator.
constexpr char NamespaceSeparator = '\x01';

// Cuts at the last separator: "ns\x01t" gives "t", and a name without a namespace comes back
// whole. The view points into expat's own string and holds only during the callback.
std::string_view LocalName(const char* name) {
    const std::string_view full(name);
    const std::size_t separator = full.rfind(NamespaceSeparator);
    return separator == std::string_view::npos ? full : full.substr(separator + 1);
}

// The HTML entities that XHTML chapters use without declaring them (through a DTD that no reader
// loads), as UTF-8.
struct THtmlEntity {
    std::string_view Name, Text;
};
// Names are matched with regard to case ("auml" and "Auml" differ). The five that XML itself
// defines, such as "amp", are not needed here, as expat resolves them.
constexpr THtmlEntity HtmlEntities[] = {
    {"nbsp", "\u00A0"},   {"shy", "\u00AD"},    {"ndash", "\u2013"},  {"mdash", "\u2014"},  {"hellip", "\u2026"},
    {"lsquo", "\u2018"},  {"rsquo", "\u2019"},  {"sbquo", "\u201A"},  {"ldquo", "\u201C"},  {"rdquo", "\u201D"},
    {"bdquo", "\u201E"},  {"laquo", "\u00AB"},  {"raquo", "\u00BB"},  {"copy", "\u00A9"},   {"reg", "\u00AE"},
    {"trade", "\u2122"},  {"deg", "\u00B0"},    {"euro", "\u20AC"},   {"pound", "\u00A3"},  {"sect", "\u00A7"},
    {"para", "\u00B6"},   {"middot", "\u00B7"}, {"bull", "\u2022"},   {"times", "\u00D7"},  {"ensp", "\u2002"},
    {"emsp", "\u2003"},   {"thinsp", "\u2009"}, {"auml", "\u00E4"},   {"ouml", "\u00F6"},   {"uuml", "\u00FC"},
    {"Auml", "\u00C4"},   {"Ouml", "\u00D6"},   {"Uuml", "\u00DC"},   {"szlig", "\u00DF"},  {"eacute", "\u00E9"},
    {"egrave", "\u00E8"}, {"ecirc", "\u00EA"},  {"aacute", "\u00E1"}, {"agrave", "\u00E0"}, {"acirc", "\u00E2"},
    {"ccedil", "\u00E7"}, {"iacute", "\u00ED"}, {"oacute", "\u00F3"}, {"uacute", "\u00FA"}, {"ntilde", "\u00F1"},
    {"Eacute", "\u00C9"}, {"aring", "\u00E5"},  {"oslash", "\u00F8"}, {"aelig", "\u00E6"},  {"iexcl", "\u00A1"},
    {"iquest", "\u00BF"},
};

} // namespace

// Walks expat's list of name and value pointers, ended by a null name. Namespaces are ignored, so
// the first attribute with that local name wins; the result is null when there is none.
const char* XmlAttribute(const char* const* attributes, std::string_view name) {
    for (; attributes && attributes[0]; attributes += 2)
        if (LocalName(attributes[0]) == name)
            return attributes[1];
    return nullptr;
}

struct TXmlReader::TState {
    TXmlHandler& Handler;
    // May be null; then only MemoryLimit bounds the parser.
    TDocumentMemory* Memory;
    std::size_t MemoryLimit;
    std::size_t MemoryUsed = 0;
    XML_Parser Parser = nullptr;
    std::optional<TArchiveProblem> Problem;

    TState(TXmlHandler& handler, TDocumentMemory* memory, std::size_t limit)
        : Handler(handler), Memory(memory), MemoryLimit(limit) {}

    // Counts a block that grows from `old` to `size` bytes, or says it may not.
    bool Grow(std::size_t old, std::size_t size) {
        // `old` is part of MemoryUsed already, so it is taken off first: with 1000 used, growing a
        // block from 200 to 500 is checked as 1300. A refusal here or by Take leaves the counts
        // unchanged.
        if (MemoryUsed - old + size > MemoryLimit)
            return false;
        if (Memory && size > old && !Memory->Take(size - old))
            return false;
        if (Memory && size < old)
            Memory->GiveBack(old - size);
        MemoryUsed = MemoryUsed - old + size;
        return true;
    }
};

namespace {

using TReaderState = TXmlReader::TState;

// Expat's memory functions get no context: the reader whose parser is at work is the thread's
// current one, set around every call into expat.
TReaderState*& CurrentState() {
    thread_local TReaderState* current = nullptr;
    return current;
}

// Makes a reader current for a scope and restores the one before, so a reader used inside
// another's callback does not disturb the outer count.
class TCurrentState {
public:
    explicit TCurrentState(TReaderState* state) : FBefore(std::exchange(CurrentState(), state)) {}
    ~TCurrentState() { CurrentState() = FBefore; }
    TCurrentState(const TCurrentState&) = delete;
    TCurrentState& operator=(const TCurrentState&) = delete;

private:
    TReaderState* FBefore;
};

// Each block is headed by its size, so that what the parser holds is counted.
constexpr std::size_t BlockHead = alignof(std::max_align_t);

// Serves both new and growing blocks. Expat gets the address behind the head, which is as long as
// the strictest alignment so that the block stays aligned as malloc's would be.
void* Reallocate(void* block, std::size_t size) {
    TReaderState* state = CurrentState();
    char* head = block ? static_cast<char*>(block) - BlockHead : nullptr;
    std::size_t old = 0;
    // The old size has to be read before realloc, which may free the old block.
    if (head)
        std::memcpy(&old, head, sizeof old);
    if (state && !state->Grow(old, size))
        return nullptr;
    char* grown = static_cast<char*>(std::realloc(head, size + BlockHead));
    // A failed realloc leaves the old block and its head intact, so the count is turned back to
    // match it.
    if (!grown) {
        if (state)
            state->Grow(size, old);
        return nullptr;
    }
    // Realloc has copied the old head along, so the new size must replace it or a later Free would
    // give back the wrong amount.
    std::memcpy(grown, &size, sizeof size);
    return grown + BlockHead;
}

void* Allocate(std::size_t size) {
    return Reallocate(nullptr, size);
}

void Free(void* block) {
    if (!block)
        return;
    char* head = static_cast<char*>(block) - BlockHead;
    std::size_t size = 0;
    std::memcpy(&size, head, sizeof size);
    // Shrinking to zero cannot be refused, so the result is ignored.
    if (TReaderState* state = CurrentState())
        state->Grow(size, 0);
    std::free(head);
}

const XML_Memory_Handling_Suite MemorySuite{Allocate, Reallocate, Free};

TReaderState& StateOf(void* data) {
    return *static_cast<TReaderState*>(data);
}

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    StateOf(data).Handler.Start(LocalName(name), attributes);
}

void OnEnd(void* data, const XML_Char* name) {
    StateOf(data).Handler.End(LocalName(name));
}

void OnText(void* data, const XML_Char* text, int length) {
    StateOf(data).Handler.Text(std::string_view(text, static_cast<std::size_t>(length)));
}

void OnEntityDeclared(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
    TReaderState& state = StateOf(data);
    // Refusing declarations keeps a short document from growing huge through entities that name
    // one another. The problem is set before the parser is stopped, so that Feed returns it and
    // not expat's own message about an aborted parse.
    state.Problem = TArchiveProblem{NcDocumentUnreadable, "it declares XML entities, which are not expanded"};
    XML_StopParser(state.Parser, XML_FALSE);
}

void OnSkippedEntity(void* data, const XML_Char* name, int parameterEntity) {
    // Parameter entities belong to the DTD and carry no text of the document.
    if (parameterEntity)
        return;
    // A known name is handed on as ordinary text; an unknown one is dropped and the reading goes
    // on.
    for (const THtmlEntity& entity : HtmlEntities)
        if (entity.Name == name) {
            StateOf(data).Handler.Text(entity.Text);
            return;
        }
}

// A DTD is never read, but one is taken to be there, so that entities no declaration names are
// skipped rather than ending the reading.
int OnExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char*, const XML_Char*, const XML_Char*) {
    // The child parser takes over the memory functions of its parent, and as this runs within Feed
    // its blocks are counted for the same reader.
    XML_Parser external = XML_ExternalEntityParserCreate(parser, context, nullptr);
    if (!external)
        return XML_STATUS_ERROR;
    // Parses an empty, final piece in place of the DTD. Expat takes a zero result from this
    // handler as a failure, which XML_STATUS_ERROR is.
    const XML_Status status = XML_Parse(external, "", 0, XML_TRUE);
    XML_ParserFree(external);
    return status;
}

} // namespace

void TXmlHandler::StopReading(TArchiveProblem problem) {
    // Does nothing when no reader is attached, that is before one is made for the handler or after
    // it is gone.
    if (FReader)
        FReader->Stop(std::move(problem));
}

TXmlReader::TXmlReader(TXmlHandler& handler, TDocumentMemory* memory, std::size_t memoryLimit)
    : FState(std::make_unique<TState>(handler, memory, memoryLimit)) {
    handler.FReader = this;
    // Needed before the parser is made, as its creation already allocates through MemorySuite.
    TCurrentState current(FState.get());
    const char separator[] = {NamespaceSeparator, '\0'};
    FState->Parser = XML_ParserCreate_MM(nullptr, &MemorySuite, separator);
    if (!FState->Parser) {
        // The constructor reports nothing itself: Feed returns this problem before it would touch
        // the null parser.
        FState->Problem = TArchiveProblem{NcDocumentUnreadable, "no memory for its XML"};
        return;
    }
    XML_Parser parser = FState->Parser;
    XML_SetUserData(parser, FState.get());
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetEntityDeclHandler(parser, OnEntityDeclared);
    XML_SetSkippedEntityHandler(parser, OnSkippedEntity);
    XML_SetExternalEntityRefHandler(parser, OnExternalEntity);
    // These two settings work with OnExternalEntity: expat asks for a DTD even when the document
    // names none, and so treats undeclared entities as skipped instead of as errors. A document
    // marked standalone is excepted.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
    XML_UseForeignDTD(parser, XML_TRUE);
}

TXmlReader::~TXmlReader() {
    FState->Handler.FReader = nullptr;
    // Freeing the parser runs Free for each of its blocks, which needs the state current and alive
    // to give the memory back.
    TCurrentState current(FState.get());
    if (FState->Parser)
        XML_ParserFree(FState->Parser);
}

// Pieces may be cut anywhere, even within a tag. The one marked `last` may be empty; it lets expat
// report a document that ends too early.
TArchiveStatus TXmlReader::Feed(std::string_view piece, bool last) {
    if (FState->Problem)
        return *FState->Problem;
    TCurrentState current(FState.get());
    if (XML_Parse(FState->Parser, piece.data(), static_cast<int>(piece.size()), last ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_OK)
        return {};
    // A problem set during the parse explains the failure better than expat's code, which would
    // only say that parsing was aborted.
    if (!FState->Problem) {
        const XML_Error error = XML_GetErrorCode(FState->Parser);
        const std::string where = " at line " + std::to_string(XML_GetCurrentLineNumber(FState->Parser));
        FState->Problem = TArchiveProblem{NcDocumentUnreadable, error == XML_ERROR_NO_MEMORY
                                                                    ? "its XML needs more memory than is allowed"
                                                                    : XML_ErrorString(error) + where};
    }
    return *FState->Problem;
}

void TXmlReader::Stop(TArchiveProblem problem) {
    // The first problem stays, as expat may still make a callback after being stopped, such as the
    // end of an empty element, and that could report another.
    if (!FState->Problem)
        FState->Problem = std::move(problem);
    XML_StopParser(FState->Parser, XML_FALSE);
}
