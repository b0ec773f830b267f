// The symbol library: the point, line and area symbols of one library file, and its two file forms.
//
// Binary file (".sli"): string "MRSYMLIB", int32 version (80005 written; 80000 to 80005 read), then the point, line
// and area lists (a version 80000 file holds the point list alone, in its own layout; 80001 holds the points in the
// 80001 layout). XML file: a document element (written as "Library", read whatever its name) with the children
// "Points", "Lines" and "Areas".
//
// Results: 0; SYM_E_FILE_NOT_FOUND when the file to load does not exist (the library is unchanged);
// SYM_E_BAD_FORMAT when a binary file does not begin with the library header; SYM_E_DUPLICATE_ID when a list of a
// file of either form holds an Id twice (everything is kept); E_UNEXPECTED for every other failure: an unsupported version,
// a file that cannot be opened, read, parsed or written, a record that ends early or does not fit the file.
//
// A failed load (any result but 0 and SYM_E_DUPLICATE_ID) leaves the library empty, so that its owner can tell a
// damaged file from an empty library and refuse to save over it. A save writes the whole file or leaves the file
// that was there untouched.
#pragma once

#include "symbolmodel/uSymObjects8Symbols.h"

#include <memory>

class TSymbolLibrary_ {
public:
    TSymbolLibrary_();
    ~TSymbolLibrary_();
    TSymbolLibrary_(const TSymbolLibrary_ &) = delete;
    TSymbolLibrary_ &operator=(const TSymbolLibrary_ &) = delete;

    const std::unique_ptr<TAreaList_> Areas; // never null
    const std::unique_ptr<TLineList_> Lines; // never null
    const std::unique_ptr<TPointList_> Points; // never null

    // Empties the three lists (Areas, Lines, Points).
    void Clear();
    // True when no list holds a symbol.
    bool IsEmpty() const;

    // The binary file.
    HRESULT LoadFromFile(const QString &FileName);
    // Header and lists from the stream's position; sets LibraryVersion from the header (an unsupported version
    // leaves it as it was). Appends to the lists; a failure empties them.
    HRESULT ReadFromStream(TFileStreamEx *Stream);
    HRESULT SaveToFile(const QString &FileName);
    // Header and lists in the newest layout; the first failure of a list is the result. LibraryVersion is not
    // changed.
    HRESULT WriteToStream(TFileStreamEx *Stream);

    // The XML file. The number converter is created for the load and released afterwards (E_UNEXPECTED, library
    // unchanged, when it cannot be created).
    HRESULT LoadFromXML(const QString &FileName);
    HRESULT SaveToXML(const QString &FileName);
    // The document of SaveToXML; false when a list could not be written.
    bool WriteToXMLDocument(QDomDocument &Document);
    // The lists found under the document element (the number converter must be set).
    HRESULT ReadFromXMLDocument(const QDomDocument &Document);

    // True when FileName's extension is ".xml" (any case): the XML form; any other name is a binary library.
    static bool IsXMLFileName(const QString &FileName);
    // LoadFromXML or LoadFromFile, SaveToXML or SaveToFile, chosen by IsXMLFileName.
    HRESULT Load(const QString &FileName);
    HRESULT Save(const QString &FileName);
};

// The magic string at the start of a binary library file.
extern const QString SymLibraryMagic;
