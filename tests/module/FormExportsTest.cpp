#include "categories/Categorycodes.h"
#include "module/ModuleExports.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Application.h"
#include "tests/support/Databases.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <memory>
#include <stdexcept>

namespace {

class FormExports : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    db().createSchema();
    host = std::make_unique<TestHost>(db().connectionString());
    host->show();
  }
  void TearDown() override
  {
    owner.reset();
    host.reset();
    DatabaseTest::TearDown();
  }

  std::unique_ptr<TestHost> host;
  std::unique_ptr<QObject> owner = std::make_unique<QObject>();
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, FormExports, allBackends(), backendName);

TEST_P(FormExports, each_call_opens_a_new_category_window_in_the_mdi_area_owned_by_the_owner)
{
  QPointer<TUserForm> first = CategoryCodeForm(owner.get());
  QPointer<TUserForm> second = CategoryCodeForm(owner.get());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.data(), second.data());
  for (TUserForm* form : {first.data(), second.data()}) {
    EXPECT_NE(qobject_cast<TCategoryCode*>(form), nullptr);
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(form->subWindow(), nullptr);
    EXPECT_TRUE(host->mdiArea()->subWindowList().contains(form->subWindow()));
    // The host filled the services in the creation hook.
    EXPECT_TRUE(form->OnGetInc);
    EXPECT_EQ(form->Version(), 6);
  }
  owner.reset();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
}

TEST_P(FormExports, a_failed_creation_reaches_the_host_and_leaves_no_window)
{
  // A host whose hook fills the services and then refuses the form.
  plat::Application::instance().setMainCreationHandler([this](QObject* sender) {
    host->fillServices(qobject_cast<TUserForm*>(sender));
    throw std::runtime_error("host refused the form");
  });
  try {
    CategoryCodeForm(owner.get());
    ADD_FAILURE() << "the export returned a form";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "host refused the form");
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(host->mdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(owner->findChildren<TCategoryCode*>().isEmpty());
}

TEST_P(FormExports, copied_services_of_a_filled_owner_behave_as_the_owner_s_own)
{
  std::unique_ptr<TUserForm> ownerForm(plat::create<TUserForm>(nullptr));
  // What a plain dialog keeps of its owner.
  const auto openDataSet = ownerForm->OnOpenDataSet;
  const auto fieldAsBoolean = ownerForm->OnFieldAsBoolean;
  db().exec("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass) VALUES (1, '01.', '01', '工程', "
            "'.', 1);"
            "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass) VALUES (1, '01.01.', '01', "
            "'土建', '01.', 0)");

  plat::Query query(ownerForm.get());
  query.setConnectionString(ownerForm->OnGetConnectionString());
  query.setSql({"SELECT Id, IsClass FROM TEN_CATEGORY", "WHERE Inc = 1 ORDER BY Id"});
  host->clearCalls();
  ASSERT_TRUE(openDataSet(&query));
  ASSERT_EQ(host->callsOf("OnOpenDataSet").size(), 1u);
  EXPECT_EQ(host->calls.back().sender, &query);
  ASSERT_EQ(query.recordCount(), 2);
  query.first();
  EXPECT_TRUE(fieldAsBoolean(query.fieldByName("IsClass")));
  EXPECT_EQ(fieldAsBoolean(query.fieldByName("IsClass")),
            ownerForm->OnFieldAsBoolean(query.fieldByName("IsClass")));
  query.next();
  EXPECT_FALSE(fieldAsBoolean(query.fieldByName("IsClass")));

  query.setSql({"SELECT NoSuchColumn FROM TEN_CATEGORY"});
  EXPECT_FALSE(openDataSet(&query));
  EXPECT_EQ(host->openErrors.size(), 1);
  EXPECT_EQ(host->callsOf("OnOpenDataSet").size(), 2u);
}
