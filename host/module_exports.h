#pragma once

// What the module exports, as the host sees it. Every export is extern "C" and found by name.

class QObject;
class TUserForm;

extern "C" {

// Called with the data word given next to it and a zero-terminated UTF-8 text that is valid only
// during the call.
typedef void (*TLineCallback)(void* data, const char* text);

// Returns the caption for a key: a zero-terminated UTF-8 text that the host allocated with
// malloc() and the module releases with free(). It may throw a C++ exception; the module then
// releases what it holds and lets the exception go on to the host.
typedef char* (*TCaptionCallback)(void* data, const char* key, const char* defaultCaption);

typedef void (*TInvokeInterfaceV10)(TLineCallback line, void* lineData, TCaptionCallback caption,
                                    void* captionData);
typedef void (*TModuleTableList)(TLineCallback name, void* nameData);
typedef bool (*TTableMaintenance)(TUserForm* form);
typedef TUserForm* (*TFormExport)(QObject* owner);

#define EXPERT_EXPORT __attribute__((visibility("default")))

EXPERT_EXPORT void InvokeInterfaceV10(TLineCallback line, void* lineData, TCaptionCallback caption,
                                      void* captionData);
EXPERT_EXPORT void ModuleTableList(TLineCallback name, void* nameData);
EXPERT_EXPORT bool TableMaintenance(TUserForm* form);
EXPERT_EXPORT TUserForm* CategoryCodeForm(QObject* owner);

// The form variables; only ExpertOpen is ever set.
EXPERT_EXPORT extern QObject* CategoryCode __asm__("_CategoryCode");
EXPERT_EXPORT extern QObject* ExpertEdit __asm__("_ExpertEdit");
EXPERT_EXPORT extern QObject* ExpertOpen __asm__("_ExpertOpen");
EXPERT_EXPORT extern QObject* ExpertQuery __asm__("_ExpertQuery");
EXPERT_EXPORT extern QObject* SelectAttend __asm__("_SelectAttend");
EXPERT_EXPORT extern QObject* SelectCategory __asm__("_SelectCategory");
EXPERT_EXPORT extern QObject* TenExpert __asm__("_TenExpert");
EXPERT_EXPORT extern QObject* UserForm __asm__("_UserForm");

// The expert editor.
EXPERT_EXPORT TUserForm* EvaluateExpertForm(QObject* owner);
}
