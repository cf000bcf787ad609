#pragma once

#include "module/Export.h"

class QObject;

// The form variables the module exports. The forms set them, so this unit needs nothing of the
// module: the entry includes the forms, and the forms must not need the entry back.
extern "C" {

// Only ExpertOpen is ever set.
EXPERT_EXPORT extern QObject* CategoryCode __asm__("_CategoryCode");
EXPERT_EXPORT extern QObject* ExpertEdit __asm__("_ExpertEdit");
EXPERT_EXPORT extern QObject* ExpertOpen __asm__("_ExpertOpen");
EXPERT_EXPORT extern QObject* ExpertQuery __asm__("_ExpertQuery");
EXPERT_EXPORT extern QObject* SelectAttend __asm__("_SelectAttend");
EXPERT_EXPORT extern QObject* SelectCategory __asm__("_SelectCategory");
EXPERT_EXPORT extern QObject* TenExpert __asm__("_TenExpert");
EXPERT_EXPORT extern QObject* UserForm __asm__("_UserForm");
}
