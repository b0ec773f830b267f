// The texts of the main window: every caption, menu text and hint comes from the language manager by key.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/uActions.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

// Sets the texts of the main window from the language manager, so it can run again whenever the
// language changes. Tables pair each action, toolbar or header section with its text keys, and
// short loops look the keys up and assign the results. The menus, actions and headers must exist
// before the call, as the pointers are used without a test. The cell pages are made later than the
// rest, so their texts sit in ApplyCellPageTexts, which runs from here only once FCellPagesMade is
// set. That method copies hints from the base-point actions, so the actions must have their hints
// first.
void TMainF::ApplyLanguage()
{
    // The pointer is borrowed from FLanguage; the lambdas copy it and must not outlive this call.
    IMRLanguageManager *lm = FLanguage.get();
    const auto text = [lm](const char *Key) { return lm->getText(QLatin1String(Key)); };
    const auto formText = [lm](const char *Key) { return lm->getFormText(QLatin1String(Key), 4); };

    // 1. Bottom tabs and the tab menu.
    tsSymbols->setTabText(0, text("txPoints"));
    // Tab indexes 0 to 2 are also the kind numbers the symbol trees use, so the order of points,
    // lines and areas is fixed.
    tsSymbols->setTabText(1, text("txLines"));
    tsSymbols->setTabText(2, text("txAreas"));
    mePoints->setText(formText("txPoints"));
    meLines->setText(formText("txLines"));
    meAreas->setText(formText("txAreas"));
    // The two leading spaces match the ones ShowListPage puts before the same text when the tab
    // changes.
    paHeader->setText(QStringLiteral("  ") + formText("txPoints"));
    // A tab whose picture is already its own keeps it: setting it again lays the tabs out, which measures their
    // text, at once.
    for (int i = 0; i < 3; ++i)
        if (const QIcon icon = imList.Icon(i); tsSymbols->tabIcon(i).cacheKey() != icon.cacheKey())
            tsSymbols->setTabIcon(i, icon);

    // 2. Menu bar.
    tmLibrary->setTitle(text("miGLRLibrary"));
    tmEdit->setTitle(text("miGLREdit"));
    tmTools->setTitle(text("miGLRTools"));
    tmWindows->setTitle(text("miGLRWindows"));

    // 3. Actions: caption from mi<stem>, hint from sh<stem> and lh<stem>.
    const auto keyed = [lm](QAction *Action, const QString &Caption, const QString &ShortHint,
                            const QString &LongHint) {
        SetControlCaption(Action, lm->getText(Caption));
        // Both hints travel in one string, split by a bar: short hint "A" and long hint "B" become
        // "A|B".
        SetControlHint(Action, lm->getText(ShortHint) + QLatin1Char('|') + lm->getText(LongHint));
    };
    // Actions whose three keys differ only in their prefix. A new action of this sort needs one
    // more row here and texts under all three keys.
    const struct {
        QAction *Action;
        const char *Stem;
    } stems[] = {
        {acNewLib, "GLRNewLib"},
        {acOpenLib, "GLROpenLib"},
        {acSaveLib, "GLRSaveLib"},
        {acSaveAsLib, "GLRSaveAsLib"},
        {acClose, "GLRExit"},
        {acOptions, "GLRIOptions"},
        {acSymbolList, "GLRISymbolList"},
        {acSortUpSymbol, "GLRSortUp"},
        {acSortDownSymbol, "GLRSortDown"},
        {acCellNew, "GLRNewCell"},
        {acCellDuplicate, "GLRCopyCell"},
        {acCellDelete, "GLRDeleteCell"},
        {acCellEdit, "GLREditCell"},
        {acCellSetDraft, "SLPoEditSetDraft"},
        {acExportPicture, "SLPoEditExport"},
        {acPointTL, "GLRBasePointTL"},
        {acPointTC, "GLRBasePointTC"},
        {acPointTR, "GLRBasePointTR"},
        {acPointML, "GLRBasePointML"},
        {acPointMC, "GLRBasePointMC"},
        {acPointMR, "GLRBasePointMR"},
        {acPointBR, "GLRBasePointBR"},
        {acPointBC, "GLRBasePointBC"},
        {acPointBL, "GLRBasePointBL"},
        {acPointWidth, "SLPoEditHorByVer"},
        {acPointHeight, "SLPoEditVerByHor"},
        {acPointEdit, "SLPoEditEdit"},
        {acNewSymbol, "GLRNewItem"},
        {acDuplicateSymbol, "GLRCopyItem"},
        {acDeleteSymbol, "GLRDeleteItem"},
        {acMoveDown, "SLLayerMoveDown"},
        {acMoveUp, "SLLayerMoveUp"},
        {acBringToFront, "SLLayerBringToFront"},
        {acSendToBack, "SLLayerSendToBack"},
    };
    for (const auto &s : stems) {
        const QString stem = QLatin1String(s.Stem);
        // For the stem GLRNewLib the keys are miGLRNewLib for the caption, shGLRNewLib for the
        // short hint and lhGLRNewLib for the long one.
        keyed(s.Action, QStringLiteral("mi") + stem, QStringLiteral("sh") + stem, QStringLiteral("lh") + stem);
    }
    // Actions whose keys do not fit the stem pattern, because the caption starts with ca or the
    // hints with shi and lhi; each key is written out in full.
    const struct {
        QAction *Action;
        const char *Caption, *ShortHint, *LongHint;
    } others[] = {
        {acCellSetDefault, "miSLPoEditSetDefault", "shiSLPoEditSetDefault", "lhiSLPoEditSetDefault"},
        {acOpenPicture, "caGlyEditPointOpenImage", "shGlyEditPointOpenImage", "lhGlyEditPointOpenImage"},
        {acLayerNew, "caGlyEditNewLayer", "shGlyEditNewLayer", "lhGlyEditNewLayer"},
        {acLayerDel, "caGlyEditDeleteLayer", "shGlyEditDeleteLayer", "lhGlyEditDeleteLayer"},
        {acLayerDup, "caGlyEditDuplicateLayer", "shGlyEditDuplicateLayer", "lhGlyEditDuplicateLayer"},
    };
    for (const auto &o : others)
        keyed(o.Action, QLatin1String(o.Caption), QLatin1String(o.ShortHint), QLatin1String(o.LongHint));
    tbPointBasePoint->setTitle(text("caSLPoEditBasePoint"));

    // 4-5. The cell pages, once they are made (they get their texts when they are made).
    if (FCellPagesMade)
        ApplyCellPageTexts();

    // 6. Header sections.
    const auto section = [&text](QHeaderView *Header, int Section, const char *Key) {
        Header->model()->setHeaderData(Section, Qt::Horizontal, text(Key));
    };
    // Sections 3 to 5 mean the same in all three lists. Sections 0 to 2 get no text here;
    // DrawTreeNode uses 1 and 2 for the thumbnail and the marks of a cell.
    for (QHeaderView *h : {hcPoints, hcLines, hcAreas}) {
        section(h, 3, "caSLPoEditKind");
        section(h, 4, "caSLPoEditMinScale3");
        section(h, 5, "caSLPoEditMaxScale3");
    }
    // Only lines and areas get a title for section 6, as DrawTreeNode writes a layer count for
    // these two kinds alone.
    section(hcLines, 6, "caSymLibLayersCount");
    section(hcAreas, 6, "caSymLibLayersCount");

    // 7. Actions with one key for caption and hint.
    const std::pair<QAction *, const char *> single[] = {
        {acLLayerSolid, "caSymLibLineType_Solid"},
        {acLLayerDash, "caSymLibLineType_Dash"},
        {acLLayerSolidMulti, "caSymLibLineType_MutiSolid"},
        {acLLayerDashMulti, "caSymLibLineType_MultiDash"},
        {acLLayerElements, "caSymLibLineType_Shapes"},
        {acLLayerHatch, "caSymLibLineType_Hatch"},
        {acLLayerHatchDash, "caSymLibLineType_HatchDash"},
        {acLLayerHatchMulti, "caSymLibLineType_HatchMulti"},
        {acLLayerHatchDashMulti, "caSymLibLineType_HatchDashMulti"},
        {acALayerSolid, "caSymLibAreaLayer_solid"},
        {acALayerHatch, "caSymLibAreaLayer_hatch"},
        {acALayerTexture, "caSymLibAreaLayer_texture"},
        {acALayerSolidL, "caSymLibAreaLayer_lsolid"},
        {acALayerDashL, "caSymLibAreaLayer_ldash"},
    };
    // The hint is the caption's text as it stands, without a bar and a separate long part.
    for (const auto &[action, key] : single) {
        SetControlCaption(action, text(key));
        SetControlHint(action, text(key));
    }

    // 8. Toolbars, the panel and the label item of tbZoom.
    const std::pair<QWidget *, const char *> bars[] = {
        {tbMainMenu, "caGLRToolbarMainMenu"}, {tbProperties, "caGLRProperties"},
        {tbLibrary, "caGLRToolbarLibrary"},   {tbTools, "caGLRToolbarTools"},
        {tbSymbol, "caGLRToolbarSymbol"},     {tbCell, "caGLRToolbarCell"},
        {tbLayer, "caGLRToolbarLayer"},       {tbZoom, "caGLRToolbarZoom"},
        {tbMoveLayer, "caGLRToolbarMoveLayer"},
    };
    for (const auto &[bar, key] : bars)
        bar->setWindowTitle(text(key));
    if (QLabel *scaleLabel = tbScale.Peek()) // else made with its text
        scaleLabel->setText(text("caSLPoEditScale"));
}

// Sets the texts of the base-point page and of the line and area edit pages. Their widgets must
// have been made before the call; ApplyLanguage checks FCellPagesMade for that reason.
void TMainF::ApplyCellPageTexts()
{
    IMRLanguageManager *lm = FLanguage.get();
    const auto text = [lm](const char *Key) { return lm->getText(QLatin1String(Key)); };

    // Base-point page: each button carries its action's whole hint.
    laPBasePoint->setText(text("caGLREditPointbasePoint"));
    // The pairs tie each button to the action for the same base point; a wrong pair would show the
    // hint of another point.
    const std::pair<QToolButton *, QAction *> basePoints[] = {
        {btPTL, acPointTL}, {btPTC, acPointTC}, {btPTR, acPointTR}, {btPML, acPointML}, {btPMC, acPointMC},
        {btPMR, acPointMR}, {btPBL, acPointBL}, {btPBC, acPointBC}, {btPBR, acPointBR},
    };
    // The hint is read back from the action, so the buttons show the new language only if the
    // actions were given their texts before this loop.
    for (const auto &[button, action] : basePoints)
        SetControlHint(button, ControlHint(action));

    // Line and area edit pages.
    for (QLabel *l : std::initializer_list<QLabel *>{laLayerCell, laAreaCell})
        l->setText(text("caGLRToolbarCell"));
    // The line page and the area page have the same controls under different names, so each loop
    // gives one text to both.
    for (QLabel *l : std::initializer_list<QLabel *>{laLSizeType, laASizeType})
        l->setText(text("caSLPoEditKind"));
    // The keys ending in 0, 1 and 2 are the ones DrawTreeNode builds from a cell's SizeType, so
    // the button and the list show the same words.
    for (QRadioButton *r : std::initializer_list<QRadioButton *>{rbLSizeType0, rbASizeType0})
        r->setText(text("caSLPoEditKind0"));
    for (QRadioButton *r : std::initializer_list<QRadioButton *>{rbLSizeType1, rbASizeType1})
        r->setText(text("caSLPoEditKind1"));
    for (QRadioButton *r : std::initializer_list<QRadioButton *>{rbLSizeType2, rbASizeType2})
        r->setText(text("caSLPoEditKind2"));
    for (QLabel *l : std::initializer_list<QLabel *>{laLScale, laAScale})
        l->setText(text("caSLPoEditScale"));
    // These labels use the keys ending in 2, while the headers of the symbol lists use those
    // ending in 3; a changed wording must be made under both.
    for (QLabel *l : std::initializer_list<QLabel *>{laLMinScale, laAMinScale})
        l->setText(text("caSLPoEditMinScale2"));
    for (QLabel *l : std::initializer_list<QLabel *>{laLMaxScale, laAMaxScale})
        l->setText(text("caSLPoEditMaxScale2"));

    // Header sections of the layer lists.
    const auto section = [&text](QHeaderView *Header, int Section, const char *Key) {
        Header->model()->setHeaderData(Section, Qt::Horizontal, text(Key));
    };
    // Section numbers differ between the two layer lists: the offset is section 2 for lines but
    // section 4 for areas, under the same key.
    section(hcLayerL, 0, "caSLPoEditKind");
    section(hcLayerL, 1, "caSymLibShapeElementFill");
    section(hcLayerL, 2, "caSymLibOffset");
    section(hcLayerL, 3, "caSymLibWidth");
    section(hcLayerA, 0, "caSLPoEditKind");
    section(hcLayerA, 1, "caSymLibSize");
    section(hcLayerA, 2, "caSymLibAngle");
    section(hcLayerA, 3, "caSymLibDistance");
    section(hcLayerA, 4, "caSymLibOffset");
}
