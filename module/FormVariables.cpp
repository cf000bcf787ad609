/*
 * Gives the module's exported form pointers their storage; each starts null when the module loads.
 */
#include "module/FormVariables.h"

extern "C" {

QObject* CategoryCode = nullptr;
QObject* ExpertEdit = nullptr;
QObject* ExpertOpen = nullptr;
QObject* ExpertQuery = nullptr;
QObject* SelectAttend = nullptr;
QObject* SelectCategory = nullptr;
QObject* TenExpert = nullptr;
QObject* UserForm = nullptr;
}
