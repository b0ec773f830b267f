// The models object: data models that an automation client hands to the application through its member
// "models" (kept by the application object until a client replaces it). A model describes the tables of one data
// source as a tree of nodes identified by numbers; every node stands for a table, with texts about it and its
// columns. The program reads models only through the calls below; what a model holds is the client's business.
//
// Every operation answers an HRESULT; a failure means the model cannot tell (the callers then show nothing).
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>

class IMRModel;

// Texts about a node (IMRModel::nodeText).
enum : qint32 {
    MODELNODE_TABLENAME = 1,   // the table name in the form database "." table
    MODELNODE_CONNECTION = 7,  // the database connection string of the table's source
    MODELNODE_DISPLAYNAME = 8, // the name to show for the node
    MODELNODE_REFERENCE = 10,  // the reference text of the table, as expressions name it
};

class IMRModels : public virtual IUnknown {
public:
    virtual HRESULT count(qint32 &value) = 0;
    // By index from 0.
    virtual HRESULT item(qint32 index, ComPtr<IMRModel> &model) = 0;
    // The model that holds the node.
    virtual HRESULT modelOfNode(qint32 node, ComPtr<IMRModel> &model) = 0;
};

class IMRModel : public virtual IUnknown {
public:
    virtual HRESULT name(QString &value) = 0;
    // The name of the table the model is built on.
    virtual HRESULT sourceName(QString &value) = 0;
    virtual HRESULT rootNode(qint32 &node) = 0;
    virtual HRESULT childCount(qint32 node, qint32 &count) = 0;
    // By index from 0.
    virtual HRESULT child(qint32 node, qint32 index, qint32 &childNode) = 0;
    // A text about the node by its number (MODELNODE_...).
    virtual HRESULT nodeText(qint32 node, qint32 what, QString &text) = 0;
    // The columns of the node's table as three arrays of one length: the names (strings), the ADO field types
    // (32-bit integers), and for each column a 32-bit integer with the precision in its low 16 bits and the scale
    // in its high 16 bits.
    virtual HRESULT nodeColumns(qint32 node, OleVariant &names, OleVariant &types, OleVariant &sizes) = 0;
};
