// The automation interfaces of the project, of the transfer lists and of the style-library list as the application
// object hands them out: the project's (IMRProject) lives with its class in uIMRProject.h, the transfer lists' in
// uTransfersAuto.h and the style-library list's in uStyleLibsAuto.h.
#pragma once

#include "automation/uIMRProject.h"
#include "automation/uStyleLibsAuto.h"
#include "automation/uTransfersAuto.h"
