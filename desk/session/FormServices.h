#pragma once

class QString;
class TUserForm;

namespace desk {

class HostSession;
class HostUi;

// Fills every host service of a module form; the services answer from the session and show
// through the ui, both of which must outlive the form.
void fillFormServices(TUserForm& form, HostSession& session, HostUi& ui);

// Connects every dataset the form owns to the database.
void connectDataSets(TUserForm& form, const QString& connectionString);

} // namespace desk
