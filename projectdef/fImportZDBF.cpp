/*
 * A two-page wizard that turns the records of a symbol-key DBF table into table definitions for
 * the project. Next on the first page runs ReadZDBF, which finds the key table in the chosen
 * file's folder through ADO, matches its fields to roles and fills Rows; the second page edits
 * these entries, and Finish hands them to AddImportedTables. Rows[i] and row i of lbTabs must
 * describe the same entry, because painting, clicks and deletion go by index. Number fields are
 * read from the DBF file itself, in step with the recordset, so both readings must give the same
 * records in the same order.
 */
#include "projectdef/fImportZDBF.h"

#include "colour/fColSym.h"
#include "foundation/fGetString.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRAdo.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "projectdef/fNewDBItem.h"
#include "projectdef/fZnackyDBF.h"
#include "projectdef/uImportTables.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolBar>
#include <QVBoxLayout>
#include <limits>

namespace {

constexpr int ImportZDBFHelpContext = 1098;
constexpr qint32 ImportZDBFHourGlass = -11;
constexpr int ImportZDBFRowHeight = 27;
// DrawRow places the check box with this distance and eventFilter tests clicks with it, so the
// clickable area follows the picture.
constexpr int ImportZDBFCheckLeft = 2;

// The roles of the fields of a symbol-key table, in the order fields are tried against them.
enum TKeyRole { RoleName, RoleCode, RoleLetter, RoleColor, RoleSymbol, RoleCategory, RoleSubcategory, RoleCount };

// A field fits a role when its name is one of Names, in any case, and its ADO type is one of
// Types. A Required role without a field stops the import, and the message then shows the names
// joined, such as NAZEV/NAME.
struct TKeyRoleDef {
    QStringList Names;
    QList<qint32> Types;
    bool Required;
};

const TKeyRoleDef &KeyRole(int Role)
{
    // The role is the index into this array, so the entries must stand in the order of TKeyRole,
    // and a new role needs its entry at the same place. The index itself is not checked.
    static const TKeyRoleDef roles[RoleCount] = {
        {{"NAZEV", "NAME"}, {129}, true},
        {{"KOD_OBJEKT", "CODE"}, {131, 129}, true},
        {{"TYP_OBJEKT", "TYPE", "TYP"}, {129}, true},
        {{"DISP_BARVA", "COLOR", "FARBE"}, {131, 129}, true},
        {{"DISP_ZNAC", "SYMBOL", "ZEICHEN"}, {131, 129}, true},
        {{"KATEGORIE", "CATEGORY"}, {129}, false},
        {{"PODKAT", "SUBKAT", "SUBCAT"}, {129}, false},
    };
    return roles[Role];
}

// The geometry picture of a kind: points 2, lines 1, areas (and the rest) 0.
int GeometryImage(qint32 Kind)
{
    // The result is the Index that GeometryPicture draws and the place in ImageList, which the
    // constructor fills for 0, 1 and 2 in that order.
    return Kind == 1 || Kind == 4 ? 2 : Kind == 2 || Kind == 5 ? 1 : 0;
}

QPixmap GeometryPicture(int Index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    switch (Index) {
    case 0:
        p.setBrush(QColor(120, 180, 90));
        p.drawPolygon(QPolygon({QPoint(2, 12), QPoint(5, 3), QPoint(13, 4), QPoint(14, 13)}));
        break;
    case 1:
        p.setPen(QPen(QColor(30, 60, 200), 2));
        p.drawPolyline(QPolygon({QPoint(1, 13), QPoint(6, 5), QPoint(10, 10), QPoint(15, 2)}));
        break;
    default:
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(5, 5, 6, 6);
        break;
    }
    return pixmap;
}

// The stored text of the number fields of a symbol-key table, record by record. A numeric field's text is read
// from the file itself: the table reader turns "12a" into 12, and a key must be imported as written or not at all.
struct TKeyDbfField {
    char Type = 0;
    // Counted from the start of the record, where the deletion mark takes position 0; the first
    // field therefore starts at 1.
    int Offset = 0;
    int Length = 0;
};

struct TKeyDbfRecord {
    qint64 Number = 0; // the record's number in the file, from 1
    // One raw text for each requested name, in the order of the names, so a position in the
    // request is also the position here.
    QList<QByteArray> Texts;
};

// The DBF file of a table of a folder: the table's name as it stands before any case of ".dbf", then the name
// in any case.
QString KeyDbfFile(const QString &Folder, const QString &Table)
{
    const QFileInfoList files = QDir(Folder).entryInfoList(QDir::Files, QDir::Name);
    // The first pass accepts only the exact case and looks at all files before the second pass
    // ignores case. With GROUPS.dbf and groups.dbf side by side, the table "groups" gets the
    // second file although the first also matches without case.
    for (Qt::CaseSensitivity nameCase : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (const QFileInfo &file : files)
            if (file.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0
                && file.completeBaseName().compare(Table, nameCase) == 0)
                return file.filePath();
    return QString();
}

// The fields named (case ignored) with their types, and the texts of those fields in every record that is not
// marked deleted (the table reader leaves those out as well). A file whose layout does not hold together raises.
QList<TKeyDbfRecord> ReadKeyDbfTexts(const QString &Path, const QStringList &Names, QList<TKeyDbfField> &Fields)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("The file %1 cannot be read: %2").arg(QDir::toNativeSeparators(Path), file.errorString()));
    const QByteArray data = file.readAll();
    // Bytes above 127 would be negative as signed characters and spoil the sums below: 0xC1 must
    // count as 193, not -63.
    const auto byte = [&data](qsizetype At) { return quint8(data.at(At)); };
    const auto broken = [&Path]() {
        return Exception(QStringLiteral("The file %1 is no readable DBF table.").arg(QDir::toNativeSeparators(Path)));
    };
    // A header of 32 bytes and the mark that ends the field list are the least a table can have;
    // with fewer, the fixed positions below could not be read.
    if (data.size() < 33)
        throw broken();
    // The numbers are stored with the lowest byte first: 2C 01 00 00 gives 44 + 256 = 300 records.
    // The header length works the same way with two bytes: C1 00 gives 193, which is 32 + 5 * 32 +
    // 1, room for five fields.
    const qint64 count = qint64(byte(4)) | qint64(byte(5)) << 8 | qint64(byte(6)) << 16 | qint64(byte(7)) << 24;
    const int headerLength = byte(8) | byte(9) << 8;
    const int recordLength = byte(10) | byte(11) << 8;
    // A header that ends inside the data keeps each read in the field loop within bounds, and a
    // record needs at least the byte of its deletion mark.
    if (headerLength < 33 || headerLength > data.size() || recordLength < 1)
        throw broken();
    Fields = QList<TKeyDbfField>(Names.size());
    QList<bool> found(Names.size(), false);
    int offset = 1; // the deletion mark comes first
    qsizetype at = 32;
    // Field descriptions are 32 bytes each: the name in the first 11 bytes, ended by a zero when
    // shorter, the type letter at 11 and the length at 16. The loop ends at the mark 0x0D or when
    // no whole description fits before the header's end.
    for (; at + 32 <= headerLength && byte(at) != 0x0D; at += 32) {
        const QByteArray rawName = data.mid(at, 11);
        const QString name = QString::fromLatin1(rawName.left(rawName.indexOf('\0') >= 0 ? rawName.indexOf('\0') : 11));
        const int length = byte(at + 16);
        // When the file repeats a field name, the first one is taken. A name asked for twice gets
        // its field in both places, because the search goes on after a hit.
        for (int i = 0; i < Names.size(); ++i)
            if (!found[i] && Names[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
                found[i] = true;
                Fields[i] = {char(byte(at + 11)), offset, length};
            }
        // Fields nobody asked for move the offset too. With lengths 20 and 5, the fields start at
        // 1 and 21, and offset ends at 26.
        offset += length;
    }
    // The loop can also end without the mark, so it is tested here. The offset is now one past the
    // last field; a record shorter than that would let a field reach into the next record.
    if (at >= headerLength || byte(at) != 0x0D || offset > recordLength)
        throw broken();
    for (int i = 0; i < Names.size(); ++i)
        if (!found[i])
            throw Exception(
                QStringLiteral("The file %1 has no field %2.").arg(QDir::toNativeSeparators(Path), Names[i]));
    // The product is formed in 64 bits, so a large record count cannot overflow it. Once this
    // holds, each record read below lies wholly inside the data.
    if (headerLength + count * recordLength > data.size())
        throw broken();
    QList<TKeyDbfRecord> records;
    for (qint64 r = 0; r < count; ++r) {
        // With a header of 193 bytes and records of 26, the third record (r = 2) starts at 193 +
        // 52 = 245.
        const qsizetype start = headerLength + r * recordLength;
        if (data.at(start) == '*')
            continue;
        TKeyDbfRecord record;
        // Deleted records are skipped but still counted: if record 2 is deleted, the list holds
        // the numbers 1 and 3. Error messages thus name the record by its place in the file.
        record.Number = r + 1;
        for (const TKeyDbfField &field : std::as_const(Fields))
            record.Texts << data.mid(start + field.Offset, field.Length);
        records << std::move(record);
    }
    return records;
}

// A whole number as a field holds it: blanks around it, a sign, digits and, after a decimal point, zeros only.
bool KeyWholeNumber(const QString &Text, qint32 &Number)
{
    // "12.00" and "-3." pass as 12 and -3, while "12.5", "12a" and an empty text do not.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?([0-9]+)(\\.0*)?$"));
    const QRegularExpressionMatch match = pattern.match(Text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    // The cut after the digits keeps the sign and drops the point and zeros: in "-3.00" the digits
    // end at position 2, which leaves "-3". Reading into 64 bits lets 3000000000 fail the range
    // test instead of wrapping round, and a number too long even for that clears ok.
    const qint64 value = Text.left(match.capturedEnd(1)).toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return false;
    Number = qint32(value);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Creation

TImportZDBFF::TImportZDBFF(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, QTreeWidgetItem *Root)
    : QDialog(Editor), FEditor(Editor), FApplication(Application), FRoot(Root)
{
    setObjectName(QStringLiteral("TImportZDBFF"));
    if (FApplication)
        FLanguageManager = FApplication->LanguageManager();
    for (int i = 0; i < 3; ++i)
        ImageList << GeometryPicture(i);
    ImageList2 = BuildCheckBoxImages();
    // Both objects are made once and opened anew for each reading, which is why ReadZDBF calls
    // CloseData before it starts and again when it is done.
    FConnection = CoADOConnection::Create();
    FRecordset = CoADORecordset::Create();

    const auto label = [](QLabel *&Label, const char *Name, QWidget *Parent) {
        Label = new QLabel(Parent);
        Label->setObjectName(QLatin1String(Name));
    };
    const auto action = [this](QAction *&Action, const char *Name) {
        Action = new QAction(this);
        Action->setObjectName(QLatin1String(Name));
    };

    pg = new QStackedWidget(this);
    pg->setObjectName(QStringLiteral("pg"));
    ts1 = new QWidget(pg);
    ts1->setObjectName(QStringLiteral("ts1"));
    label(la0100, "la0100", ts1);
    QFont title = la0100->font();
    title.setBold(true);
    la0100->setFont(title);
    label(la0101, "la0101", ts1);
    la0101->setWordWrap(true);
    label(laZDBFFile, "laZDBFFile", ts1);
    eZDBFFile = new QLineEdit(ts1);
    eZDBFFile->setObjectName(QStringLiteral("eZDBFFile"));
    laZDBFFile->setBuddy(eZDBFFile);
    btBrowse = new QPushButton(ts1);
    btBrowse->setObjectName(QStringLiteral("btBrowse"));
    label(laLibs, "laLibs", ts1);
    cbLibs = new QComboBox(ts1);
    cbLibs->setObjectName(QStringLiteral("cbLibs"));
    laLibs->setBuddy(cbLibs);
    auto *page1 = new QGridLayout(ts1);
    page1->addWidget(la0100, 0, 0, 1, 2);
    page1->addWidget(la0101, 1, 0, 1, 2);
    page1->addWidget(laZDBFFile, 2, 0, 1, 2);
    page1->addWidget(eZDBFFile, 3, 0);
    page1->addWidget(btBrowse, 3, 1);
    page1->addWidget(laLibs, 4, 0, 1, 2);
    page1->addWidget(cbLibs, 5, 0);
    page1->setRowStretch(6, 1);
    pg->addWidget(ts1);

    ts2 = new QWidget(pg);
    ts2->setObjectName(QStringLiteral("ts2"));
    label(la0200, "la0200", ts2);
    la0200->setFont(title);
    label(la0201, "la0201", ts2);
    la0201->setWordWrap(true);
    label(laTabs, "laTabs", ts2);
    action(acDescr, "acDescr");
    action(acColor, "acColor");
    action(acSymbol, "acSymbol");
    action(acDelete, "acDelete");
    action(acSelAll, "acSelAll");
    action(acUnSelAll, "acUnSelAll");
    TBToolbar1 = new QToolBar(ts2);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    TBToolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TBPopupMenu1 = new QMenu(this);
    TBPopupMenu1->setObjectName(QStringLiteral("TBPopupMenu1"));
    // A null entry stands for a separator. The cast is needed because a bare nullptr has another
    // type, and the list's element type could not be deduced.
    for (QAction *a : {acDescr, acColor, acSymbol, static_cast<QAction *>(nullptr), acDelete,
                       static_cast<QAction *>(nullptr), acSelAll, acUnSelAll}) {
        if (a) {
            TBToolbar1->addAction(a);
            TBPopupMenu1->addAction(a);
        } else {
            TBToolbar1->addSeparator();
            TBPopupMenu1->addSeparator();
        }
    }
    hcTabs = new QHeaderView(Qt::Horizontal, ts2);
    hcTabs->setObjectName(QStringLiteral("hcTabs"));
    // The header belongs to no table view; it supplies the column positions by which DrawRow
    // paints and eventFilter finds the clicked column. A header gets its sections from a model, so
    // the model must be set before the widths.
    hcTabs->setModel(new QStandardItemModel(0, 5, hcTabs));
    hcTabs->setSectionsClickable(false);
    hcTabs->setMinimumSectionSize(30);
    hcTabs->setMaximumSectionSize(1000);
    const int widths[5] = {70, 180, 50, 95, 100};
    for (int i = 0; i < 5; ++i)
        hcTabs->resizeSection(i, widths[i]);
    lbTabs = new TSampleListWidget(ts2, ImportZDBFRowHeight);
    lbTabs->setObjectName(QStringLiteral("lbTabs"));
    laTabs->setBuddy(lbTabs);
    lbTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    lbTabs->Delegate()->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
        DrawRow(Canvas, Index, Rect, State);
    };
    // Mouse events of a list go to its viewport, so the filter has to sit there and not on the
    // list.
    lbTabs->viewport()->installEventFilter(this);
    auto *page2 = new QVBoxLayout(ts2);
    page2->addWidget(la0200);
    page2->addWidget(la0201);
    page2->addWidget(laTabs);
    page2->addWidget(TBToolbar1);
    page2->addWidget(hcTabs);
    page2->addWidget(lbTabs, 1);
    pg->addWidget(ts2);

    btPrev = new QPushButton(this);
    btPrev->setObjectName(QStringLiteral("btPrev"));
    btPrev->setEnabled(false);
    btNext = new QPushButton(this);
    btNext->setObjectName(QStringLiteral("btNext"));
    btNext->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btPrev, btNext, btCancel, btHelp})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pg, 1);
    layout->addLayout(buttons);
    resize(600, 440);

    setWindowTitle(Text(QStringLiteral("caImportZDBFCaption")));
    btPrev->setText(Text(QStringLiteral("btPrev")));
    btNext->setText(Text(QStringLiteral("btNext")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btBrowse->setText(FLanguageManager ? FLanguageManager->getFormText(QStringLiteral("btBrowse"), 16)
                                       : QStringLiteral("btBrowse"));
    la0100->setText(Text(QStringLiteral("caImportZDBF0100")));
    la0101->setText(Text(QStringLiteral("caImportZDBF0101")));
    laZDBFFile->setText(Text(QStringLiteral("caImportZDBFFileName")));
    laLibs->setText(Text(QStringLiteral("caImportZDBFSymLibs")));
    la0200->setText(Text(QStringLiteral("caImportZDBF0200")));
    la0201->setText(Text(QStringLiteral("caImportZDBF0201")));
    laTabs->setText(Text(QStringLiteral("caImportZDBFTabs")));
    static_cast<QStandardItemModel *>(hcTabs->model())
        ->setHorizontalHeaderLabels({Text(QStringLiteral("caImportZDBFGroup")), Text(QStringLiteral("txDescription")),
                                     Text(QStringLiteral("txColor")), Text(QStringLiteral("txSymbol")),
                                     Text(QStringLiteral("caImportZDBFSymLib"))});
    const auto caption = [this](QAction *Action, const char *Key, const char *Hint) {
        Action->setText(Text(QLatin1String(Key)));
        Action->setToolTip(Text(QLatin1String(Hint)));
    };
    caption(acDelete, "caImportZDBFDelete", "shImportZDBFDelete");
    caption(acSymbol, "caImportZDBFSymbol", "shImportZDBFSymbol");
    caption(acColor, "caImportZDBFColor", "shImportZDBFColor");
    caption(acDescr, "caImportZDBFDescr", "shImportZDBFDescr");
    acSelAll->setText(Text(QStringLiteral("btSaveDSelectAll")));
    acUnSelAll->setText(Text(QStringLiteral("btSaveDDeselectAll")));

    // The library index is stored with each combo row, and ReadZDBF reads it back from there. With
    // no libraries the current row is -1, which ReadZDBF takes as no choice.
    if (TSymbolLibsList *libs = FApplication ? FApplication->SymbolLibs() : nullptr)
        for (int i = 0; i < libs->Count(); ++i)
            cbLibs->addItem(libs->GetItem(i)->Name, i);
    cbLibs->setCurrentIndex(cbLibs->count() > 0 ? 0 : -1);

    connect(btBrowse, &QPushButton::clicked, this, &TImportZDBFF::btBrowseClick);
    connect(btPrev, &QPushButton::clicked, this, &TImportZDBFF::btPrevClick);
    connect(btNext, &QPushButton::clicked, this, &TImportZDBFF::btNextClick);
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(ImportZDBFHelpContext); });
    connect(acDescr, &QAction::triggered, this, &TImportZDBFF::acDescrExecute);
    connect(acColor, &QAction::triggered, this, &TImportZDBFF::acColorExecute);
    connect(acSymbol, &QAction::triggered, this, &TImportZDBFF::acSymbolExecute);
    connect(acDelete, &QAction::triggered, this, &TImportZDBFF::acDeleteExecute);
    connect(acSelAll, &QAction::triggered, this, &TImportZDBFF::acSelAllExecute);
    connect(acUnSelAll, &QAction::triggered, this, &TImportZDBFF::acUnSelAllExecute);
    connect(lbTabs, &QListWidget::itemSelectionChanged, this, &TImportZDBFF::UpdateActions);
    connect(lbTabs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { TBPopupMenu1->popup(lbTabs->viewport()->mapToGlobal(At)); });
    // The cells are painted from the header's sections and not laid out by the list, so a new
    // width shows only after a repaint.
    connect(hcTabs, &QHeaderView::sectionResized, this, [this] { lbTabs->viewport()->update(); });
}

TImportZDBFF::~TImportZDBFF()
{
    CloseData();
}

QString TImportZDBFF::Text(const QString &Key) const
{
    return ZnackyText(FLanguageManager.get(), Key);
}

void TImportZDBFF::CloseData()
{
    // Closing what is not open fails; that is of no concern here.
    try {
        if (FRecordset && FRecordset->State() != adStateClosed)
            FRecordset->Close();
    } catch (const Exception &e) {
        PlatformLog(64, QStringLiteral("TImportZDBFF"), QStringLiteral("CloseData - error: ") + e.Message());
    }
    // The connection has its own block, so a recordset that fails to close does not keep it open.
    // The recordset goes first because it works through the connection.
    try {
        if (FConnection && FConnection->State() != adStateClosed)
            FConnection->Close();
    } catch (const Exception &e) {
        PlatformLog(64, QStringLiteral("TImportZDBFF"), QStringLiteral("CloseData - error: ") + e.Message());
    }
}

void TImportZDBFF::ShowError(const QString &Message)
{
    MessageDlg(Message, TMsgDlgType::mtError, mbOK);
}

// ---------------------------------------------------------------------------------------------------------------
// Pages

void TImportZDBFF::btBrowseClick()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = Text(QStringLiteral("txImportZDBFFilter"));
    call.FileName = eZDBFFile->text();
    call.FileMustExist = true;
    // A cancelled file dialog leaves the typed path as it was.
    if (ExecuteFileDialog(call) && !call.FileName.isEmpty())
        eZDBFFile->setText(call.FileName);
}

void TImportZDBFF::btPrevClick()
{
    if (pg->currentIndex() == 0)
        return;
    // Rows stay until Next accepts a path and reads again; that reading starts from empty lists,
    // so changes made on the second page are then lost.
    pg->setCurrentIndex(0);
    btPrev->setEnabled(false);
    btNext->setText(Text(QStringLiteral("btNext")));
}

void TImportZDBFF::btNextClick()
{
    // On the second page the same button finishes the import. When Finish returns false the dialog
    // stays open with its rows, and the user can change them and try again.
    if (pg->currentIndex() == 1) {
        if (Finish())
            SetModalResult(this, mrOk);
        return;
    }
    const QString path = eZDBFFile->text().trimmed();
    // Each refused path ends the same way: the message first, then the path selected and focused
    // so that typing replaces it.
    const auto refuse = [this](const QString &Message) {
        ShowError(Message);
        eZDBFFile->selectAll();
        eZDBFFile->setFocus();
    };
    if (path.isEmpty()) {
        refuse(Text(QStringLiteral("msImportZDBFNotTable")));
        return;
    }
    if (!QFileInfo::exists(path)) {
        refuse(FormatMessage(Text(QStringLiteral("msImportZDBFTableNotFound")), {path}));
        return;
    }
    // The list and Rows are emptied together, as their rows must match.
    lbTabs->clear();
    Rows.clear();
    // ReadZDBF has already shown its message when it returns false, so the first page just stays
    // open.
    if (!ReadZDBF())
        return;
    pg->setCurrentIndex(1);
    btPrev->setEnabled(true);
    btNext->setText(Text(QStringLiteral("btFinish")));
    UpdateActions();
}

// ---------------------------------------------------------------------------------------------------------------
// Reading

void TImportZDBFF::FindRowSymbol(TRow &Row) const
{
    TTableDef_ &table = *Row.Table;
    TSymbolLibsList *libs = FApplication ? FApplication->SymbolLibs() : nullptr;
    // Both results are cleared first, so each early return leaves the row marked as having no
    // symbol. DrawRow then writes it in red with the plain symbol number.
    Row.SymbolLibRef = nullptr;
    table.SymbolIndex = -1;
    if (!libs || table.SymbolLibIndex < 0 || table.SymbolLibIndex >= libs->Count())
        return;
    // Geometries 1 and 4 ask for kind 1, 2 and 5 for kind 2, and the rest for kind 3; geometry 5,
    // for example, searches the draw of kind 2.
    const qint32 kind = table.Geometry == 1 || table.Geometry == 4 ? 1 : table.Geometry == 2 || table.Geometry == 5 ? 2 : 3;
    Row.SymbolLibRef = GetSymLibDraw(libs->GetItem(table.SymbolLibIndex), kind);
    if (Row.SymbolLibRef)
        table.SymbolIndex = Row.SymbolLibRef->IndexOfValue(table.Symbol);
}

bool TImportZDBFF::ReadZDBF()
{
    // The matching PopCursor stands after the try block. Failures inside are therefore gathered in
    // the variable failure or thrown as Exception, not returned, so that the connection is closed
    // and the cursor restored on those paths too.
    if (FApplication)
        FApplication->PushCursor(ImportZDBFHourGlass);
    CloseData();
    // Only the folder of the chosen file counts: the key table is then searched by name, so
    // picking another file of the same folder leads to the same table. The loop drops slashes at
    // the end but leaves a lone "/".
    QString folder = QFileInfo(eZDBFFile->text().trimmed()).absolutePath();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString tableName;
    QString failure;
    try {
        // The Visual FoxPro driver whatever the option says.
        FConnection->SetConnectionString(TNewDBItemF::DBFConnectionString(0, folder));
        FConnection->Open(QString(), QString(), QString(), -1);
        ComPtr<IADORecordset> schema = FConnection->OpenSchema(adSchemaTables);
        // The search ends at the first table with one of the three names, so the order of the
        // schema decides when a folder holds more than one of them.
        for (schema->MoveFirst(); !schema->EOF_() && tableName.isEmpty(); schema->MoveNext()) {
            if (VarToStr(schema->Fields()->Item(OleVariant(QStringLiteral("TABLE_TYPE")))->Value())
                == QLatin1String("SYSTEM TABLE"))
                continue;
            const QString name = VarToStr(schema->Fields()->Item(OleVariant(QStringLiteral("TABLE_NAME")))->Value());
            for (const char *key : {"ZNACKY", "GROUPS", "ZEICHEN"})
                if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                    tableName = name;
        }
        schema->Close();
        if (tableName.isEmpty()) {
            failure = FormatMessage(Text(QStringLiteral("msImportZDBFNoKeyTable")), {QDir::toNativeSeparators(folder)});
        } else {
            FRecordset->Open(OleVariant(tableName), OleVariant(ComPtr<IUnknown>(FConnection)), adOpenDynamic,
                             adLockReadOnly, adCmdTableDirect);
            // The field of each role: the last field whose name and type fit it.
            QString roleField[RoleCount];
            ComPtr<IADOFields> fields = FRecordset->Fields();
            for (qint32 i = 0; i < fields->Count(); ++i) {
                ComPtr<IADOField> field = fields->Item(OleVariant(i));
                const QString name = field->Name();
                const qint32 type = field->Type();
                // A field serves only the first role it fits, but a later field can replace an
                // earlier one in the same role: with TYPE followed by TYP, both of a fitting type,
                // the role ends up with TYP. A field with the right name and another type is
                // passed over.
                for (int role = 0; role < RoleCount; ++role) {
                    const TKeyRoleDef &def = KeyRole(role);
                    if (def.Names.contains(name, Qt::CaseInsensitive) && def.Types.contains(type)) {
                        roleField[role] = name;
                        break;
                    }
                }
            }
            // The search stops at the first required role without a field, so the message names
            // one missing field at a time. The optional category roles may stay empty and are
            // tested again before use.
            for (int role = 0; role < RoleCount && failure.isEmpty(); ++role)
                if (KeyRole(role).Required && roleField[role].isEmpty())
                    failure = FormatMessage(Text(QStringLiteral("msImportZDBFNoField")),
                                            {tableName, KeyRole(role).Names.join(QLatin1Char('/'))});
            if (failure.isEmpty()) {
                TSymbolLibsList *libs = FApplication ? FApplication->SymbolLibs() : nullptr;
                // The combo row's data holds the library index, which is checked against the
                // present count before the file name is taken from it.
                const int chosenLib = cbLibs->currentIndex() >= 0 ? cbLibs->currentData().toInt() : -1;
                const QString chosenFile =
                    libs && chosenLib >= 0 && chosenLib < libs->Count() ? libs->GetItem(chosenLib)->FileName : QString();
                const int stdLib = libs ? libs->IndexOfFile(PROJECTDEF_STDLIB) : -1;
                const auto value = [this](const QString &Field) {
                    return FRecordset->Fields()->Item(OleVariant(Field))->Value();
                };
                // The numbers as the file stores them, record by record in the order the recordset gives them.
                const QStringList numberFields{roleField[RoleCode], roleField[RoleColor], roleField[RoleSymbol]};
                const QString file = KeyDbfFile(folder, tableName);
                if (file.isEmpty())
                    throw Exception(QStringLiteral("The file of the table %1 is not found in %2.")
                                        .arg(tableName, QDir::toNativeSeparators(folder)));
                QList<TKeyDbfField> numberDefs;
                const QList<TKeyDbfRecord> stored = ReadKeyDbfTexts(file, numberFields, numberDefs);
                qsizetype index = 0;
                // Gives the whole number in one of the number fields of the current record or
                // throws, which ends the whole import. It reads stored at index, so index must
                // already be checked against the size of stored.
                const auto integer = [&](int Field) {
                    const TKeyDbfRecord &record = stored.at(index);
                    const char type = numberDefs[Field].Type;
                    const bool numeric = type == 'N' || type == 'F';
                    QString text;
                    if (numeric) {
                        text = QString::fromLatin1(record.Texts[Field]);
                        // Zero bytes would survive the trimming and make the number unreadable, so
                        // they become blanks first.
                        text.replace(QChar(0), QLatin1Char(' '));
                    } else {
                        text = VarToStr(value(numberFields[Field])); // a text field: as the reader decodes it
                    }
                    text = text.trimmed();
                    // A field of "****" thus counts as empty and is reported as having no value,
                    // not as a text that is no number.
                    if (numeric && !text.isEmpty() && text.count(QLatin1Char('*')) == text.size())
                        text.clear(); // the stars a numeric field holds for no value
                    const QString number = QString::number(record.Number);
                    if (text.isEmpty())
                        throw Exception(
                            FormatMessage(Text(QStringLiteral("msImportZDBFNoValue")), {number, numberFields[Field]}));
                    qint32 result = 0;
                    if (!KeyWholeNumber(text, result))
                        throw Exception(FormatMessage(Text(QStringLiteral("msImportZDBFNotInteger")),
                                                      {number, text, numberFields[Field]}));
                    return result;
                };
                // The index moves together with the recordset, also when continue skips a record.
                // Should the two drift apart, a description would be joined to the numbers of
                // another record.
                for (FRecordset->MoveFirst(); !FRecordset->EOF_(); FRecordset->MoveNext(), ++index) {
                    if (index >= stored.size())
                        throw Exception(
                            QStringLiteral("The table %1 gives more records than its file holds.").arg(tableName));
                    // Texts go into the project file: characters it cannot hold are left out.
                    const QString description = XMLStorableText(VarToStr(value(roleField[RoleName]))).trimmed();
                    // The three numbers are read before the object letter is looked at, so a bad
                    // number stops the import even in a record that would be skipped for its
                    // letter.
                    const qint32 code = integer(0);
                    const qint32 color = integer(1);
                    qint32 symbol = integer(2);
                    const QString letter = VarToStr(value(roleField[RoleLetter]));
                    QString category, subcategory;
                    if (!roleField[RoleCategory].isEmpty())
                        category = XMLStorableText(VarToStr(value(roleField[RoleCategory])));
                    if (!roleField[RoleSubcategory].isEmpty())
                        subcategory = XMLStorableText(VarToStr(value(roleField[RoleSubcategory])));
                    // Only the first letter counts, in either case: "b" or "Bod" gives kind 1. An
                    // empty text or another letter gives 0, and the record is left out without a
                    // message.
                    const QChar first = letter.isEmpty() ? QChar() : letter.at(0).toUpper();
                    const qint32 kind = first == QLatin1Char('B') ? 1 : first == QLatin1Char('L') ? 2
                                        : first == QLatin1Char('P')                      ? 3
                                                                                         : 0;
                    if (kind == 0)
                        continue;
                    TRow row;
                    row.Table = std::make_unique<TTableDef_>(kind, false, OleVariant::FromI4(code));
                    TTableDef_ &table = *row.Table;
                    table.Description = description;
                    table.UseColor = true;
                    // The low 16 bits are taken as a signed number: 65535 becomes -1, while 15
                    // stays 15.
                    table.Color = ColorCodeToRGB(qint16(color & 0xFFFF));
                    table.UseSymbol = true;
                    // For lines, the symbols 8 to 19 and 28 to 29 are replaced by 0. A line with
                    // symbol 12 gets 0 and one with 20 keeps it; points and areas keep their
                    // numbers.
                    if (kind == 2 && ((symbol >= 8 && symbol <= 19) || (symbol >= 28 && symbol <= 29)))
                        symbol = 0;
                    table.Symbol = symbol;
                    // Symbols up to this number come from the standard library, higher ones from
                    // the library chosen on the first page. For a line, 37 is still looked up in
                    // the standard library and 38 in the chosen one.
                    const qint32 beyond = kind == 1 ? 132 : kind == 2 ? 37 : 109;
                    if (symbol > beyond) {
                        table.SymbolLibrary = chosenFile.isEmpty() ? PROJECTDEF_STDLIB : chosenFile;
                        table.SymbolLibIndex = chosenLib;
                    } else {
                        table.SymbolLibrary = PROJECTDEF_STDLIB;
                        table.SymbolLibIndex = stdLib;
                    }
                    // This needs the geometry, the symbol and the library index set above. Its
                    // result decides the tick in the next line: a row starts ticked only when its
                    // symbol was found and FindFreeTableNode finds nothing for its name under
                    // FRoot.
                    FindRowSymbol(row);
                    table.ImportSelected = !FindFreeTableNode(FRoot, table.GetName()) && table.SymbolIndex >= 0;
                    table.Category = category;
                    table.Subcategory = subcategory;
                    // The list row and the entry in Rows are added as a pair, after the last step
                    // that can skip the record. The table is held by pointer, so references and
                    // pointers to it stay good when Rows grows.
                    new QListWidgetItem(table.GetName(), lbTabs);
                    Rows.push_back(std::move(row));
                }
                // Records left over in the file mean that the two readings did not match, so the
                // pairs made so far cannot be relied on and the import fails as a whole.
                if (index != stored.size())
                    throw Exception(
                        QStringLiteral("The table %1 gives fewer records than its file holds.").arg(tableName));
                // This happens when the table has records but none of them has a letter for one of
                // the three kinds.
                if (Rows.empty())
                    failure = FormatMessage(Text(QStringLiteral("msImportZDBFNoRows")), {tableName});
            }
        }
    } catch (const Exception &e) {
        PlatformLog(48, QStringLiteral("TImportZDBFF"), QStringLiteral("ReadZDBF - error: ") + e.Message());
        failure = FormatMessage(Text(QStringLiteral("msImportZDBFReadError")),
                                {tableName.isEmpty() ? QDir::toNativeSeparators(folder) : tableName, e.Message()});
    }
    // The table is closed and the cursor restored before a message box can appear, so neither is
    // held while the user reads it.
    CloseData();
    if (FApplication)
        FApplication->PopCursor();
    if (!failure.isEmpty()) {
        // Nothing half-made stays: the rows read before the failure go.
        lbTabs->clear();
        Rows.clear();
        ShowError(failure);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The list

void TImportZDBFF::DrawRow(QPainter &Canvas, int Index, const QRect &Rect, qint32 State)
{
    // The list can ask for a row that has no entry in Rows; it is then left unpainted.
    if (Index < 0 || Index >= int(Rows.size()))
        return;
    const TRow &row = Rows[size_t(Index)];
    const TTableDef_ &table = *row.Table;
    const QPalette palette = lbTabs->palette();
    Canvas.fillRect(Rect, palette.color(QPalette::Base));
    Canvas.setPen(table.SymbolIndex < 0 ? QColor(Qt::red) : palette.color(QPalette::WindowText));
    // The pen is kept because the frames and the symbol change it; drawText puts it back, so the
    // red of a row without a symbol holds for all its texts.
    const QPen textPen = Canvas.pen();
    const QPixmap &check = ImageList2.at(table.ImportSelected ? 2 : 1);
    int x = Rect.left() + ImportZDBFCheckLeft;
    Canvas.drawPixmap(x, Rect.top() + (Rect.height() - check.height()) / 2, check);
    x += check.width() + 2;
    const QPixmap &kind = ImageList.at(GeometryImage(table.Geometry));
    Canvas.drawPixmap(x, Rect.top() + (Rect.height() - kind.height()) / 2, kind);
    x += kind.width() + 2;
    // Turns a header section into the cell of this row. With the starting widths 70, 180, 50, 95
    // and 100, the cells begin 0, 70, 250, 300 and 395 from the left. The first one is shortened
    // so that its text starts after the two pictures.
    const auto section = [&](int Index) {
        QRect r(Rect.left() + hcTabs->sectionPosition(Index), Rect.top(), hcTabs->sectionSize(Index), Rect.height());
        if (Index == 0)
            r.setLeft(qMax(r.left(), x));
        return r;
    };
    const auto drawText = [&](const QRect &Cell, const QString &Value, int Align) {
        Canvas.setPen(textPen);
        Canvas.drawText(Cell.adjusted(2, 0, -2, 0), Align | Qt::AlignVCenter,
                        Canvas.fontMetrics().elidedText(Value, Qt::ElideRight, qMax(0, Cell.width() - 4)));
    };
    drawText(section(0), table.GetName(), Qt::AlignLeft);
    drawText(section(1), table.Description, Qt::AlignLeft);
    const QRect colorCell = section(2).adjusted(5, 5, -5, -5);
    Canvas.setPen(palette.color(QPalette::Dark));
    Canvas.setBrush(ColorToQColor(table.Color));
    Canvas.drawRect(colorCell);
    // Without this the selection frame at the end would be filled with the table's colour and
    // cover the whole row.
    Canvas.setBrush(Qt::NoBrush);
    const QRect symbolCell = section(3);
    if (table.SymbolIndex >= 0 && row.SymbolLibRef) {
        Canvas.save();
        // The symbol may be larger than its cell, so drawing is limited to the cell; restore lifts
        // the limit again for the rest of the row.
        Canvas.setClipRect(symbolCell);
        DrawSymbolTransferImage(&Canvas, table.SymbolIndex, symbolCell, row.SymbolLibRef);
        Canvas.restore();
    } else {
        drawText(symbolCell, QString::number(table.Symbol), Qt::AlignHCenter);
    }
    TSymbolLibsList *libs = FApplication ? FApplication->SymbolLibs() : nullptr;
    if (libs && table.SymbolLibIndex >= 0 && table.SymbolLibIndex < libs->Count())
        drawText(section(4), libs->GetItem(table.SymbolLibIndex)->Name, Qt::AlignLeft);
    // Selection shows only as a frame. An unselected row gets the same frame in the background
    // colour, where it cannot be seen.
    Canvas.setPen(QPen((State & odSelected) ? palette.color(QPalette::Dark) : palette.color(QPalette::Base), 2));
    Canvas.drawRect(Rect.adjusted(1, 1, -1, -1));
}

bool TImportZDBFF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lbTabs->viewport()
        && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)) {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        const QPoint at = mouse->position().toPoint();
        QListWidgetItem *item = lbTabs->itemAt(at);
        if (mouse->button() == Qt::LeftButton && item) {
            const QRect rect = lbTabs->visualItemRect(item);
            const int row = lbTabs->row(item);
            if (Event->type() == QEvent::MouseButtonPress) {
                const int size = ImageList2.at(0).width();
                // The width tested is that of the check box as DrawRow paints it; in height, all
                // but the top of the row counts. The press is still passed on, so the list also
                // selects the row.
                if (at.x() >= rect.left() + ImportZDBFCheckLeft && at.x() < rect.left() + ImportZDBFCheckLeft + size
                    && at.y() > rect.top() + 5 && row >= 0 && row < int(Rows.size())) {
                    Rows[size_t(row)].Table->ImportSelected = !Rows[size_t(row)].Table->ImportSelected;
                    lbTabs->viewport()->update();
                }
            } else {
                // The actions below work on SelectedRow, so the clicked row must be made current
                // first.
                lbTabs->setCurrentRow(row);
                // With the starting widths, a double click at x = 260 falls in section 2 (250 to
                // 299) and opens the colour choice. In the first column nothing opens, so a double
                // click on the check box only has the effect of its first press.
                const int section = hcTabs->logicalIndexAt(at.x());
                if (section == 1)
                    acDescrExecute();
                else if (section == 2)
                    acColorExecute();
                else if (section == 3 || section == 4)
                    acSymbolExecute();
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

int TImportZDBFF::SelectedRow() const
{
    const int row = lbTabs->currentRow();
    // A row counts only when it is current, selected and backed by an entry in Rows. The actions
    // can therefore use the result as an index after testing for -1.
    return row >= 0 && row < int(Rows.size()) && lbTabs->item(row)->isSelected() ? row : -1;
}

void TImportZDBFF::UpdateActions()
{
    const bool selected = SelectedRow() >= 0;
    // Ticking and unticking all rows need no selection, so these two actions are not switched
    // here.
    for (QAction *a : {acDelete, acSymbol, acColor, acDescr})
        a->setEnabled(selected);
}

void TImportZDBFF::acDescrExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    TTableDef_ &table = *Rows[size_t(row)].Table;
    // The dialog edits a copy, so cancelling leaves the description unchanged.
    QString text = table.Description;
    if (GetStringByDialog(this, Text(QStringLiteral("txDescription")), Text(QStringLiteral("txDescription")),
                          Text(QStringLiteral("btOK")), Text(QStringLiteral("btCancel")), nullptr, text))
        table.Description = text;
    lbTabs->viewport()->update();
}

void TImportZDBFF::acColorExecute()
{
    const int row = SelectedRow();
    if (row < 0 || !FApplication)
        return;
    TTableDef_ &table = *Rows[size_t(row)].Table;
    const qint32 color = PickColorByDialog(this, FApplication->ColSymApplication(), table.Color);
    // A negative result is taken as no choice, and the old colour stays.
    if (color >= 0)
        table.Color = TColor(color);
    lbTabs->viewport()->update();
}

void TImportZDBFF::acSymbolExecute()
{
    const int row = SelectedRow();
    if (row < 0 || !FApplication)
        return;
    TRow &entry = Rows[size_t(row)];
    TTableDef_ &table = *entry.Table;
    // The picker works on copies, so the entry changes only when it returns true. Symbol, library
    // file and index are then renewed together, and FindRowSymbol comes last because it searches
    // with them.
    qint32 symbol = table.Symbol;
    QString file = table.SymbolLibrary;
    if (PickSymbolByDialog(this, FApplication->ColSymApplication(), table.Geometry, symbol, file)) {
        table.Symbol = symbol;
        table.SymbolLibrary = file;
        TSymbolLibsList *libs = FApplication->SymbolLibs();
        // A file that is not among the open libraries gives a negative index; FindRowSymbol then
        // finds no symbol, and the row turns red.
        table.SymbolLibIndex = libs ? libs->IndexOfFile(file) : -1;
        FindRowSymbol(entry);
    }
    lbTabs->viewport()->update();
}

void TImportZDBFF::acDeleteExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    Rows.erase(Rows.begin() + row);
    // The entry is erased above and the list row here, which keeps both in step. takeItem hands
    // the item over to the caller, so it has to be deleted.
    delete lbTabs->takeItem(row);
    if (lbTabs->count() > 0) {
        // The row that moves up becomes the selected one, or the new last row when the end was
        // deleted: of five rows, deleting row 1 selects row 1 again, and deleting row 4 selects
        // row 3.
        const int next = qMin(row, lbTabs->count() - 1);
        lbTabs->setCurrentRow(next);
        lbTabs->item(next)->setSelected(true);
    }
    UpdateActions();
    lbTabs->viewport()->update();
}

void TImportZDBFF::acSelAllExecute()
{
    // This also ticks the rows that ReadZDBF left unticked because of their name or a symbol that
    // was not found.
    for (TRow &row : Rows)
        row.Table->ImportSelected = true;
    lbTabs->viewport()->update();
}

void TImportZDBFF::acUnSelAllExecute()
{
    for (TRow &row : Rows)
        row.Table->ImportSelected = false;
    lbTabs->viewport()->update();
}

bool TImportZDBFF::Finish()
{
    // The pointers are only borrowed: Rows keeps owning the tables and must not change during the
    // call. Unticked tables are passed as well, each with its own ImportSelected.
    QList<TTableDef_ *> tables;
    for (TRow &row : Rows)
        tables << row.Table.get();
    return AddImportedTables(FEditor, FRoot, tables, true);
}

bool ImportZDBFByDialog(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, QTreeWidgetItem *Root)
{
    if (!Editor)
        return false;
    // The editor is the dialog's Qt parent, but the unique_ptr destroys the dialog on return; a
    // child deleted first removes itself from its parent, so it is not deleted twice.
    auto form = std::make_unique<TImportZDBFF>(Editor, Application, Root);
    return ShowModal(form.get()) == mrOk;
}
