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

// The indexes the module's queries rely on, for a host to create after TableMaintenance.
EXPERT_EXPORT void ModuleIndexList(const char* databaseKind, TLineCallback statement, void* statementData);

// What goes beyond the module's first windows and tables. Nothing of it is offered, read or
// written until the host calls UseExtensions.
EXPERT_EXPORT void UseExtensions();
EXPERT_EXPORT void ExtensionInterface(TLineCallback line, void* lineData, TCaptionCallback caption,
                                      void* captionData);
EXPERT_EXPORT void ExtensionTableList(TLineCallback name, void* nameData);
EXPERT_EXPORT bool ExtensionMaintenance(TUserForm* form);
}
