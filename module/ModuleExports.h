#pragma once

#include "host/ModuleExports.h"
#include "module/Export.h"

// The module's entry points, of the signatures host/ModuleExports.h gives them.
extern "C" {

EXPERT_EXPORT void InvokeInterfaceV10(TLineCallback line, void* lineData, TCaptionCallback caption,
                                      void* captionData);
EXPERT_EXPORT void ModuleTableList(TLineCallback name, void* nameData);
EXPERT_EXPORT bool TableMaintenance(TUserForm* form);
EXPERT_EXPORT TUserForm* CategoryCodeForm(QObject* owner);
EXPERT_EXPORT TUserForm* ExpertQueryForm(QObject* owner);

// The expert editor.
EXPERT_EXPORT TUserForm* EvaluateExpertForm(QObject* owner);
}
