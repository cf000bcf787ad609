#pragma once

// The exports' signatures, as host and module both see them. Every export is extern "C" and
// found by name; the module declares its own in module/.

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

// The statements that create the indexes the module's queries rely on, for a database kind as
// OnGetDatabaseKind names it. Each leaves an index that exists as it is.
typedef void (*TModuleIndexList)(const char* databaseKind, TLineCallback statement, void* statementData);

// The extensions: called once after loading by a host that uses them. Until then the module is
// what its first exports describe, and the extension exports offer nothing.
typedef void (*TUseExtensions)(void);
// ExtensionInterface sends menu lines as InvokeInterfaceV10 does, ExtensionTableList the
// extensions' tables as ModuleTableList does; ExtensionMaintenance creates those tables and the
// module's indexes and answers as TableMaintenance does. Extension windows open through form
// exports of their own.
typedef TInvokeInterfaceV10 TExtensionInterface;
typedef TModuleTableList TExtensionTableList;
typedef TTableMaintenance TExtensionMaintenance;
// Walks the chain of the tenant's kept draws and sends what it found line by line; with a seq
// above 0, that record must still be there with that hash. 0: sound, 1: broken, 2: not checked.
typedef int (*TCheckDraws)(TUserForm* form, int seq, const char* hash, TLineCallback line, void* lineData);
}
