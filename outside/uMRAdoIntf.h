// Database access objects: Connection, Command and Recordset with their fields, as the programs use them to read
// tables of databases (embedded SQLite, PostgreSQL), folders of DBF tables, and the tables of the kernel's data
// collection. Created by ProgID (CoADOConnection, CoADOCommand, CoADORecordset in uMRAdo.h).
//
// A failed operation raises EOleError whose message is the database's own text (never a password).
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QList>
#include <QString>

// Cursor types.
enum : qint32 { adOpenUnspecified = -1, adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
// Lock types.
enum : qint32 { adLockUnspecified = -1, adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3, adLockBatchOptimistic = 4 };
// Command types and options.
enum : qint32 { adCmdUnspecified = -1, adCmdText = 1, adCmdTable = 2, adCmdStoredProc = 4, adCmdUnknown = 8, adCmdTableDirect = 512 };
// Object states.
enum : qint32 { adStateClosed = 0, adStateOpen = 1 };
// Schemas of OpenSchema.
enum : qint32 { adSchemaColumns = 4, adSchemaTables = 20 };

// Field types.
enum : qint32 {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

class IADORecordset;

class IADOField : public virtual IDispatch {
public:
    virtual QString Name() = 0;
    virtual qint32 Type() = 0;
    virtual qint32 Precision() = 0;
    virtual qint32 NumericScale() = 0;
    virtual qint32 DefinedSize() = 0;
    // The value in the current record (Null for NULL); raises EOleError when there is no current record.
    virtual OleVariant Value() = 0;
    // Writes the value into the current record of an updatable recordset; raises EOleError with the database's
    // reason when the source refuses it (the record keeps its old value then).
    virtual void SetValue(const OleVariant &value) = 0;
};

class IADOFields : public virtual IDispatch {
public:
    virtual qint32 Count() = 0;
    // By index from 0 (an ordinal) or by name (a text, without regard to case); raises EOleError when there is
    // no such field.
    virtual ComPtr<IADOField> Item(const OleVariant &index) = 0;
};

class IADOConnection : public virtual IDispatch {
public:
    virtual QString ConnectionString() = 0; // as set (with its password)
    virtual void SetConnectionString(const QString &text) = 0;
    virtual qint32 ConnectionTimeout() = 0; // seconds; 15 by default
    virtual void SetConnectionTimeout(qint32 seconds) = 0;
    virtual qint32 CommandTimeout() = 0;    // seconds; 30 by default
    virtual void SetCommandTimeout(qint32 seconds) = 0;
    virtual qint32 State() = 0;
    // Opens with the connection string (the given one when not empty); a user or password given here replaces
    // the string's. Raises EOleError naming the part of a malformed string or the database's reason.
    virtual void Open(const QString &connectionString = QString(), const QString &userID = QString(),
                      const QString &password = QString(), qint32 options = -1) = 0;
    virtual void Close() = 0;
    // adSchemaTables: a recordset with TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE ("TABLE", "VIEW",
    // "SYSTEM TABLE") and DESCRIPTION. Other schemas raise EOleError.
    virtual ComPtr<IADORecordset> OpenSchema(qint32 schema) = 0;
    // Runs a statement; a statement that yields rows answers an open recordset, any other a closed one.
    virtual ComPtr<IADORecordset> Execute(const QString &commandText, qint64 *recordsAffected = nullptr) = 0;
    // The connection string with its password masked, for logs and messages.
    virtual QString DisplayText() = 0;
};

class IADOCommand : public virtual IDispatch {
public:
    virtual ComPtr<IADOConnection> ActiveConnection() = 0;
    virtual void SetActiveConnection(const ComPtr<IADOConnection> &connection) = 0;
    virtual QString CommandText() = 0;
    virtual void SetCommandText(const QString &text) = 0;
    virtual qint32 CommandTimeout() = 0;
    virtual void SetCommandTimeout(qint32 seconds) = 0;
    virtual qint32 CommandType() = 0;
    virtual void SetCommandType(qint32 type) = 0;
    // Bound parameters: one value for each "?" of the text, in order.
    virtual QList<OleVariant> Parameters() = 0;
    virtual void SetParameters(const QList<OleVariant> &values) = 0;
    virtual void AppendParameter(const OleVariant &value) = 0;
    // Raises EOleError with the database's text.
    virtual ComPtr<IADORecordset> Execute(qint64 *recordsAffected = nullptr) = 0;
};

class IADORecordset : public virtual IDispatch {
public:
    // source: a table name (adCmdTable, adCmdTableDirect) or a statement (adCmdText); connection: a variant
    // holding an IADOConnection, or a connection string. Raises EOleError with the database's text.
    virtual void Open(const OleVariant &source, const OleVariant &activeConnection, qint32 cursorType = adOpenForwardOnly,
                      qint32 lockType = adLockReadOnly, qint32 options = adCmdUnspecified) = 0;
    virtual void Close() = 0;
    virtual qint32 State() = 0;
    virtual QString Source() = 0;
    virtual qint32 CursorType() = 0;
    virtual qint32 LockType() = 0;
    // -1 when the source cannot tell it.
    virtual qint64 RecordCount() = 0;
    virtual bool EOF_() = 0;
    virtual bool BOF_() = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual void MoveLast() = 0;
    // The current record's position from 1; -1 when there is none.
    virtual qint64 AbsolutePosition() = 0;
    virtual void SetAbsolutePosition(qint64 position) = 0;
    virtual ComPtr<IADOFields> Fields() = 0;
    // Whether records may be written (an updatable lock on a source that can be written).
    virtual bool Updatable() = 0;
};
