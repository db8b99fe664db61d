// The launcher's real main window (src/unit1.h) as the unit tests build it: its class, its
// compiled-in definition (/forms/TForm1 from src/unit1.form.xml), its artwork and the component
// library's own loading, anchoring and scaling. Only the system gate is replaced: the real
// FormCreate looks for the system's marker file and, where there is none (as on a build
// machine), shows a modal message box.
#pragma once

#include "form_loader.h"
#include "test_owner.h"
#include "unit1.h"

// TForm1 whose definition binds "FormCreate" to a recorder instead of the system gate. The class
// name stays "TForm1", so the launcher's own definition is the one read.
class TForm1UnderTest : public TForm1 {
 public:
  using TForm1::TForm1;

  int create_calls = 0;
  const TObject* create_sender = nullptr;
  int button_width_at_create = -1;  // BitBtn1's width when FormCreate ran
  bool fields_bound_at_create = false;

  void RecordCreate(TObject* Sender) {
    ++create_calls;
    create_sender = Sender;
    button_width_at_create = BitBtn1 ? BitBtn1->Width : -1;
    fields_bound_at_create = BitBtn1 && Image1 && Label1 && OpenDialog1;
  }

 protected:
  void Publish(Published& published) override {
    TForm1::Publish(published);
    published.Method("FormCreate", this, &TForm1UnderTest::RecordCreate);
  }
};

// Builds the main window the way the application does (its definition required), scaled to
// `screen_ppi` when `scale` is set; `owner` destroys it.
inline TForm1UnderTest* BuildMainWindow(TTestOwner& owner, int screen_ppi, bool scale = true) {
  auto* form = new TForm1UnderTest(&owner);
  BuildForm(*form, true, scale, screen_ppi);
  return form;
}
