/*
 * Connects a module's form to the host by assigning a callback to each of its service hooks. Data,
 * colours, rights and texts come from the session, whatever the user sees goes to the ui, and
 * database work passes through the shared hostservices functions. The callbacks hold references to
 * session and ui, so they are usable only while both exist. Connecting the form's datasets to the
 * database is a separate step.
 */
#include "desk/session/FormServices.h"

#include "desk/session/HostServices.h"
#include "desk/session/HostSession.h"
#include "desk/session/HostUi.h"
#include "host/Userforms.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ImageList.h"

#include <QAbstractButton>

namespace desk {

void fillFormServices(TUserForm& form, HostSession& session, HostUi& ui)
{
  // Captured as a pointer so that the ui learns which form a button or tool state belongs to. The
  // callbacks are stored in that same form.
  TUserForm* self = &form;
  form.OnGetUserColor = [&session](TUserColor role) { return session.colors().color(role); };
  form.OnGetImageList = [&session] { return session.images(); };
  form.OnGetImageIndex = [&session](const QString& name) { return session.images()->indexOf(name); };
  form.OnAddUserButton = [&ui, self](QAbstractButton* button) { ui.addUserButton(self, button); };
  form.OnSetToolState = [&ui, self](QObject* sender, TUserToolBar command, bool enabled) {
    ui.setToolState(self, sender, command, enabled);
  };
  form.OnProgress = [&ui](QObject* sender, int value) { ui.progress(sender, value); };
  form.OnUpdateColors = [&session](QWidget* control) { session.colors().updateColors(control); };
  form.OnGetInc = [&session] { return session.inc(); };
  // The key alone decides; the sender and the last string are ignored.
  form.OnCheckRight = [&session](QObject*, const QString& key, const QString&) {
    return session.checkRight(key);
  };
  form.OnGetToolCaption = [&ui](TUserToolBar command) { return ui.toolCaption(command); };
  form.OnGetMessageText = [&session](QObject*, QObject*, const QString& key, const QString& text) {
    return session.messageText(key, text);
  };
  // The session is asked at the moment of the call, not while filling, so the form gets the value
  // the session holds then.
  form.OnGetConnectionString = [&session] { return session.connectionString(); };
  form.OnGetDatabaseKind = [&session] { return session.databaseKind(); };
  form.OnTableExists = [&session](const QString& table) {
    return hostservices::tableExists(session.connectionString(), table);
  };
  // Failures are shown to the user at once. A caller that wants to keep the error text instead can
  // replace this handler after the filling, as Maintenance does.
  form.OnOpenDataSet = [&ui](plat::DataSet* dataSet) {
    return hostservices::openDataSet(
        dataSet, [&ui](const QString& text, const QString& detail) { ui.showError(text, detail); });
  };
  // Type names depend on the database kind, which the session supplies, so the module passes only
  // the code.
  form.OnGetTypeName = [&session](int code) { return hostservices::typeName(session.databaseKind(), code); };
  form.OnFieldAsBoolean = [](const plat::Field& field) { return hostservices::fieldAsBoolean(field); };
  form.OnLoadBlobFromFile = [](plat::DataSet* dataSet, const QString& field, const QString& fileName) {
    hostservices::loadBlobFromFile(dataSet, field, fileName);
  };
  form.OnSaveBlobToFile = [](plat::DataSet* dataSet, const QString& field, const QString& fileName) {
    return hostservices::saveBlobToFile(dataSet, field, fileName);
  };
  form.OnPrintGrid = [&ui](plat::DBGrid* grid, const QString& title, const QString& subtitle, bool preview) {
    ui.printGrid(grid, title, subtitle, preview);
  };
  form.OnPrintDocument = [&ui](const plat::PrintDocument& document, bool preview) {
    ui.printDocument(document, preview);
  };
}

void connectDataSets(TUserForm& form, const QString& connectionString)
{
  // The search covers nested children too, but only datasets that exist now: one created later has
  // to be connected separately.
  for (plat::DataSet* dataSet : form.findChildren<plat::DataSet*>())
    dataSet->setConnectionString(connectionString);
}

} // namespace desk
