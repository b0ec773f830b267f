// The symbol editor's preferences: per symbol kind (areas, lines, points) the first view of a newly opened cell,
// the size type of a new cell, the sizes of the list thumbnails and of the layer previews and the scales the list
// thumbnails are drawn at; plus the language code. Every numeric value stays inside fixed limits through its
// setter, also when it is read from the registry.
//
// Registry: the values live under <BasePath>\Environment (the main window passes "Software\Mirel Software\Mirel
// 2001\Options" under the current user). The line layer previews have value names of their own ("LLThumbH",
// "LLThumbW"); a store written before they existed keeps those sizes in "LThumbH"/"LThumbW", the names of the
// line list thumbnails, which are then read for the layer previews as well.
#pragma once

#include "platform/uRegistry.h"

#include <QString>

// The base key of the options of both programs, under the current user.
inline const QString GLROptionsBasePath = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Options");

class TGLROptions_ {
public:
    // Limits of the setters.
    static constexpr qint32 MinScale = 10, MaxScale = 1000000;
    static constexpr qint32 MinZoom = 5, MaxZoom = 2000;
    static constexpr qint32 MinSizeType = 0, MaxSizeType = 2;
    static constexpr qint32 MinLayerThumbHeight = 16, MaxLayerThumbHeight = 64;
    static constexpr qint32 MinLayerThumbWidth = 64, MaxLayerThumbWidth = 350;
    static constexpr qint32 MinThumbSize = 16, MaxThumbSize = 200;

    TGLROptions_(); // every default

    qint32 AreaRelScale() const { return FAreaRelScale; }
    qint32 AreaScale() const { return FAreaScale; }
    qint32 AreaZoom() const { return FAreaZoom; }
    qint32 AreaSizeType() const { return FAreaSizeType; }
    qint32 AreaLayerThumbHeight() const { return FAreaLayerThumbHeight; }
    qint32 AreaLayerThumbWidth() const { return FAreaLayerThumbWidth; }
    qint32 AreaThumbHeight() const { return FAreaThumbHeight; }
    qint32 AreaThumbRelScale() const { return FAreaThumbRelScale; }
    qint32 AreaThumbScale() const { return FAreaThumbScale; }
    qint32 AreaThumbZoom() const { return FAreaThumbZoom; }
    qint32 AreaThumbWidth() const { return FAreaThumbWidth; }
    QString CurrentLanguage() const { return FCurrentLanguage; }
    qint32 LineRelScale() const { return FLineRelScale; }
    qint32 LineScale() const { return FLineScale; }
    qint32 LineZoom() const { return FLineZoom; }
    qint32 LineSizeType() const { return FLineSizeType; }
    qint32 LineLayerThumbHeight() const { return FLineLayerThumbHeight; }
    qint32 LineLayerThumbWidth() const { return FLineLayerThumbWidth; }
    qint32 LineThumbHeight() const { return FLineThumbHeight; }
    qint32 LineThumbRelScale() const { return FLineThumbRelScale; }
    qint32 LineThumbScale() const { return FLineThumbScale; }
    qint32 LineThumbZoom() const { return FLineThumbZoom; }
    qint32 LineThumbWidth() const { return FLineThumbWidth; }
    qint32 PointRelScale() const { return FPointRelScale; }
    qint32 PointScale() const { return FPointScale; }
    qint32 PointZoom() const { return FPointZoom; }
    qint32 PointSizeType() const { return FPointSizeType; }
    qint32 PointThumbHeight() const { return FPointThumbHeight; } // fixed: no setter, never read back
    qint32 PointThumbRelScale() const { return FPointThumbRelScale; }
    qint32 PointThumbScale() const { return FPointThumbScale; }
    qint32 PointThumbZoom() const { return FPointThumbZoom; }
    qint32 PointThumbWidth() const { return FPointThumbWidth; }

    // Each setter moves a value outside the limits to the nearer limit, then stores it.
    void SetAreaRelScale(qint32 Value);
    void SetAreaScale(qint32 Value);
    void SetAreaZoom(qint32 Value);
    void SetAreaSizeType(qint32 Value);
    void SetAreaLayerThumbHeight(qint32 Value);
    void SetAreaLayerThumbWidth(qint32 Value);
    void SetAreaThumbHeight(qint32 Value);
    void SetAreaThumbRelScale(qint32 Value);
    void SetAreaThumbScale(qint32 Value);
    void SetAreaThumbZoom(qint32 Value);
    void SetAreaThumbWidth(qint32 Value);
    void SetCurrentLanguage(const QString &Value); // stored unchanged
    void SetLineRelScale(qint32 Value);
    void SetLineScale(qint32 Value);
    void SetLineZoom(qint32 Value);
    void SetLineSizeType(qint32 Value);
    void SetLineLayerThumbHeight(qint32 Value);
    void SetLineLayerThumbWidth(qint32 Value);
    void SetLineThumbHeight(qint32 Value);
    void SetLineThumbRelScale(qint32 Value);
    void SetLineThumbScale(qint32 Value);
    void SetLineThumbZoom(qint32 Value);
    void SetLineThumbWidth(qint32 Value);
    void SetPointRelScale(qint32 Value);
    void SetPointScale(qint32 Value);
    void SetPointZoom(qint32 Value);
    void SetPointSizeType(qint32 Value);
    void SetPointThumbRelScale(qint32 Value);
    void SetPointThumbScale(qint32 Value);
    void SetPointThumbZoom(qint32 Value);
    void SetPointThumbWidth(qint32 Value);

    // Reads the key <BasePath>\Environment of Root. Every value present goes through its field's setter; a value
    // of an unexpected type is skipped. A key that cannot be opened changes nothing.
    void LoadFromRegistry(HKEY Root, const QString &BasePath);
    // Writes every stored field into <BasePath>\Environment of Root, creating the key; nothing when it cannot be
    // opened.
    void SaveToRegistry(HKEY Root, const QString &BasePath);

private:
    qint32 FAreaRelScale = 1000;
    qint32 FAreaScale = 1000;
    qint32 FAreaZoom = 100;
    qint32 FAreaSizeType = 0;
    qint32 FAreaLayerThumbHeight = 48;
    qint32 FAreaLayerThumbWidth = 300;
    qint32 FAreaThumbHeight = 48;
    qint32 FAreaThumbRelScale = 1000;
    qint32 FAreaThumbScale = 1000;
    qint32 FAreaThumbZoom = 100;
    qint32 FAreaThumbWidth = 300;
    QString FCurrentLanguage;
    qint32 FLineRelScale = 1000;
    qint32 FLineScale = 1000;
    qint32 FLineZoom = 100;
    qint32 FLineSizeType = 0;
    qint32 FLineLayerThumbHeight = 32;
    qint32 FLineLayerThumbWidth = 300;
    qint32 FLineThumbHeight = 32;
    qint32 FLineThumbRelScale = 1000;
    qint32 FLineThumbScale = 1000;
    qint32 FLineThumbZoom = 100;
    qint32 FLineThumbWidth = 300;
    qint32 FPointRelScale = 1000;
    qint32 FPointScale = 1000;
    qint32 FPointZoom = 100;
    qint32 FPointSizeType = 0;
    qint32 FPointThumbHeight = 48;
    qint32 FPointThumbRelScale = 1000;
    qint32 FPointThumbScale = 1000;
    qint32 FPointThumbZoom = 100;
    qint32 FPointThumbWidth = 48;
};

// The language stored as "CurrentLanguage" in the base key itself (BasePath under Root), "en" when the key or the
// value is missing, empty or not a string. The main window sets it into the options before LoadFromRegistry, so
// that a "CurrentLanguage" under "\Environment" wins.
QString ReadBaseLanguage(HKEY Root, const QString &BasePath);
