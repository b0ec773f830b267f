// The running program: its folder, file name and version (from the build).
#pragma once

#include <QString>
#include <QtGlobal>

// The folder of the executable, with '/' separators and no trailing '/'.
QString ProgramFolder();
// The user's documents folder (no trailing '/'); empty when the desktop gives none.
QString UserDocumentsFolder();
// Full path of the executable.
QString ProgramFileName();
// The user the program runs as (its numeric id).
quint32 CurrentUserId();
// "2.0.0" and its parts.
QString ProgramVersionText();
int ProgramVersionMajor();
int ProgramVersionMinor();
int ProgramVersionRelease();
int ProgramVersionBuild();
// Tests: the program runs as the given version (ProgramVersionText and the four parts follow) until reset.
void SetTestProgramVersion(int Major, int Minor, int Release, int Build);
void ResetTestProgramVersion();
