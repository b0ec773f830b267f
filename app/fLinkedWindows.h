// The linked windows dialog (which map windows are linked children of which master) and the window groups dialog
// (map windows in numbered groups). Both edit a tree and rewrite the map windows only on OK.
#pragma once

#include <QDialog>
#include <QTreeWidget>
#include <functional>

class QAction;
class QPushButton;
class QSizeGrip;
class QToolBar;
class TMapWindow_;
class TMirel32_;

// The tree of both dialogs: a node dragged with the mouse is the selected node; the dialog decides whether a point
// accepts it (Target nil: empty space) and what the drop does.
class TWindowTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TWindowTreeView(QWidget *Owner);

    static constexpr int WindowRole = Qt::UserRole;    // the map window of a window node
    static constexpr int KeyRole = Qt::UserRole + 1;   // the number or key of a group node
    static constexpr int ImageRole = Qt::UserRole + 2; // the catalogue name of the node's image

    std::function<bool(QTreeWidgetItem *Target)> OnDragOver;
    std::function<void(QTreeWidgetItem *Target)> OnDragDrop;

    static TMapWindow_ *WindowOf(const QTreeWidgetItem *Node);
    // Nil for a node that is no longer in the tree.
    QTreeWidgetItem *Selected() const;

protected:
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;
};

// Dialog frame of both: the tree, a button panel with OK, Cancel and Help.
class TWindowTreeForm : public QDialog {
    Q_OBJECT
public:
    TWindowTreeForm(QWidget *Owner, TMirel32_ *Application, qint32 HelpContextId);

    TWindowTreeView *tvWin;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

protected:
    TMirel32_ *FApplication;
    QIcon ImageIcon(const QString &Name) const;
    QTreeWidgetItem *NewNode(QTreeWidgetItem *Parent, const QString &Text, const QString &ImageName);
    QString Lang(const QString &Key) const;
};

class TLinkedWindowsF : public TWindowTreeForm {
    Q_OBJECT
public:
    TLinkedWindowsF(QWidget *Owner, TMirel32_ *Application);
    static constexpr qint32 HelpContextId = 12140;
    QSizeGrip *im2;

    void LoadTree();
    bool CanDrop(QTreeWidgetItem *Target) const;
    void Drop(QTreeWidgetItem *Target);
    // Rebuilds every link of the map windows from the tree and marks the project modified.
    void Apply();

private:
    void AddChildren(QTreeWidgetItem *Node, TMapWindow_ *Window, int Depth);
    void LinkSubtree(QTreeWidgetItem *Node);
};

class TWindowGroupsF : public TWindowTreeForm {
    Q_OBJECT
public:
    TWindowGroupsF(QWidget *Owner, TMirel32_ *Application);
    static constexpr qint32 HelpContextId = 12150;
    inline static const QString GroupImage = QStringLiteral("_newWindow");
    inline static const QString WindowImage = QStringLiteral("_window_Map");

    QToolBar *ToolBar;
    QAction *acNew;
    QAction *acDelete;

    static bool IsGroup(const QTreeWidgetItem *Node);
    static bool IsWindow(const QTreeWidgetItem *Node);

    void LoadTree();
    bool CanDrop(QTreeWidgetItem *Target) const;
    void Drop(QTreeWidgetItem *Target);
    QTreeWidgetItem *NewGroup(qint64 Key);
    void acNewExecute();
    void acDeleteExecute();
    void UpdateActions();
    // Drops groups of fewer than two windows, renumbers the rest 1, 2, 3 ... in tree order and marks the project
    // modified.
    void Apply();

private:
    // Hands the windows of Group, last first, to Target (nil: the root).
    void MoveWindows(QTreeWidgetItem *Group, QTreeWidgetItem *Target);
};

void EditLinkedWindowsByDialog(QWidget *Owner, TMirel32_ *Application);
void EditWindowGroupsByDialog(QWidget *Owner, TMirel32_ *Application);
