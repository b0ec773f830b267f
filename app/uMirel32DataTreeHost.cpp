// The members of the data tree's view of the application object (IDataTreeHost) that are more than a field.
#include "app/uMirel32.h"

#include "app/fMain.h"

// Answers the data tree's questions about the application. The options are copied field by field
// from two option groups into the caller's structure, while the panel and the tree widget are
// looked up on the main form at each call, so both are null as long as there is no main form.
bool TMirel32_::GetDataTreeOptions(TDataTreeOptions &Options)
{
    // The checks come before the first assignment, so the caller's structure is untouched when the
    // answer is false.
    if (!this->Options || !this->Options->Common() || !this->Options->Edit())
        return false;
    const TSystemOptions_Common_ *common = this->Options->Common();
    Options.DriveForDBFTable = common->DriveForDBFTable();
    Options.OpenGeomediaQuery = common->OpenGeomediaQuery();
    Options.OpenOpenGISQuery = common->OpenOpenGISQuery();
    Options.OpenMapInfoQuery = common->OpenMapInfoQuery();
    Options.OpenSHPQuery = common->OpenSHPQuery();
    Options.DecompressRAK = common->DecompressRAK();
    Options.DeleteAutoDecompressRAS = common->DeleteAutoDecompressRAS();
    Options.ExpandDataFolder = common->ExpandDataFolder();
    Options.SelectionChangesData = this->Options->Edit()->SelectionChangesData();
    return true;
}

QDockWidget *TMirel32_::GetDataTreePanel()
{
    return MainForm() ? MainForm()->tbDataTree : nullptr;
}

TTreeView *TMirel32_::GetDataTreeView()
{
    return MainForm() ? MainForm()->tvData : nullptr;
}
