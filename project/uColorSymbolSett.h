// The default colour, symbol, symbol library and scale of one geometry kind, which a new point, line or area takes.
// The project keeps one per kind and saves them as the children "Area", "Line" and "Point" of "DefaultColorSymbol".
#pragma once

#include <QDomElement>
#include <QString>

class QPainter;
class TMRProject_;
class TSymbolLibsItem;
class TSymbolTransferDraw;

class TColorSymbolSett_ {
public:
    // Kind and owner set, Scale 1.0, then SetDefaults.
    TColorSymbolSett_(qint32 Kind, TMRProject_ *Project);

    qint32 Color = 0; // Windows colour value (red in the low byte)
    const qint32 Kind; // 1 or 4 points, 2 or 5 lines, 3 or 6 areas
    TMRProject_ *const OwnerProject; // not owned
    double Scale = 1.0;
    qint32 Symbol = 0;
    quint32 SymbolLibrary = 0; // id of the entry in the application's symbol-library list

    // Points and lines black with symbol 0, areas green (0x008000) with symbol 1 (other kinds keep both); the
    // library is always the application's default library.
    void SetDefaults();
    // Whether the library SymbolLibrary is open and its drawing object of the kind holds Symbol.
    bool SymbolExists() const;
    // A setting whose library is not open (after a file's libraries were read: the standard library took the id
    // the file stored for it) takes the id of the application's default library.
    void FollowDefaultLibrary();
    // Sets Symbol to Number when the current library holds it for the kind: 1, otherwise 0 and Symbol unchanged.
    qint32 SetSymbolChecked(qint32 Number);
    // Paints the setting into (0, 0, Width, Height): a white background (black for a colour whose three bytes are
    // all above 240) and, when the symbol exists, the symbol in Color.
    void DrawPreview(QPainter &Canvas, qint32 Width, qint32 Height) const;
    // Reads the child of Element ("DefaultColorSymbol") named for the kind; anything unusable gives the defaults
    // and asks to mark the project modified.
    void LoadFromXML(const QDomElement &Element);
    // Appends the child named for the kind with "Color", "Symbol", "SymbolLibrary" and, unless 1.0, "Scale".
    void SaveToXML(QDomElement &Parent) const;

    // "Point" for kinds 1 and 4, "Line" for 2 and 5, "Area" for 3 and 6, empty for any other.
    static QString ElementName(qint32 Kind);

private:
    TSymbolLibsItem *LibraryEntry() const;
    // The entry's drawing object of the kind with the painter's mode set; nil when there is none.
    TSymbolTransferDraw *PreparedDraw(TSymbolLibsItem *Entry) const;
    bool DrawHolds(const TSymbolTransferDraw *Draw, qint32 Number) const;
    quint32 DefaultLibraryID() const;
};
