#pragma once

#include "utf8scan.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct UConverter;

// Turns the bytes of one file into UTF-8 text as they are read, deciding its encoding from the bytes:
// a UTF-16 byte order mark means UTF-16 (LE or BE); a UTF-8 mark, or bytes that are UTF-8
// throughout, mean UTF-8; anything else is Windows-1252, whose five undefined bytes stand for the
// C1 controls of the same numbers. Bytes taken for UTF-8 pass through unchanged and are checked on
// the way; when one turns out not to be UTF-8, the file is read again from its start as
// Windows-1252 (or, after a UTF-8 mark, with each bad sequence as U+FFFD). Every other encoding
// goes through an ICU converter, which marks unpaired surrogates U+FFFD. Memory is one raw window,
// whatever the file holds.
class TTextDecoder {
public:
    struct TChunk {
        std::size_t Size = 0;          // bytes of text written; 0 with Restarted false: the end of the text
        bool Restarted = false;        // the text starts again from its beginning in another encoding
        std::size_t FirstNonAscii = 0; // in the text written: its first byte beyond ASCII, Size when none
    };

    explicit TTextDecoder(std::size_t rawWindow);
    ~TTextDecoder();
    TTextDecoder(TTextDecoder&&) noexcept;
    TTextDecoder& operator=(TTextDecoder&&) noexcept;

    // Starts on the open file `fd` (read from its current offset, which must be its start); `path`
    // names it in errors.
    void Begin(int fd, const std::string& path);

    // Writes the next text to `dest`, at most `room` bytes; a character may be cut between two
    // calls. Throws EInOutError when the file cannot be read (or, to be read again, rewound).
    TChunk Read(char* dest, std::size_t room);

    // Whether the text handed out so far could still be read again in another encoding: it was
    // taken for UTF-8 without a mark and held bytes other than ASCII.
    bool Provisional() const noexcept;

private:
    struct TConverterCloser {
        void operator()(UConverter* converter) const noexcept;
    };
    using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

    std::size_t ReadRaw(char* dest, std::size_t room);
    void TakeMark();
    TChunk ReadChecked(char* dest, std::size_t room);
    TChunk ReadConverted(char* dest, std::size_t room);
    TChunk StartAgain();
    void OpenConverter(const char* name);

    std::size_t FRawWindow;
    std::unique_ptr<char[]> FRaw; // bytes read but not yet decoded, from FRawStart to FRawEnd
    std::size_t FRawStart = 0, FRawEnd = 0;
    bool FRawAtEnd = false;
    int FFd = -1;
    std::string FPath;
    bool FMarked = false; // the file began with a byte order mark
    bool FChecked = true; // UTF-8 passed through and checked, rather than converted
    TUtf8Check FCheck;
    TConverter FSource, FUtf8;
    std::unique_ptr<char16_t[]> FPivot; // ICU's staging area between the two converters
    char16_t *FPivotSource = nullptr, *FPivotTarget = nullptr;
};

// Whether a text that begins with `bytes` is read as UTF-16 (it has the mark). Every other text is
// read as UTF-8 or Windows-1252, which both keep each ASCII byte as the character it is.
bool MarkedUtf16(std::string_view bytes) noexcept;

// Whether DecodedText gives `bytes` back as they are: UTF-8 without a mark (a UTF-16 mark is no
// UTF-8).
bool DecodedAsIs(std::string_view bytes) noexcept;

// A whole text held in memory, decoded to UTF-8 by the same rules as a file.
std::string DecodedText(std::string_view bytes);

// `bytes` read as Windows-1252, whatever they are.
std::string DecodedWindows1252(std::string_view bytes);

// `bytes` as UTF-8 when they are UTF-8, else read as Windows-1252: how a typed text is taken.
std::string TypedText(std::string_view bytes);
