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
}
