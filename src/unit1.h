// The launcher's main window: a banner, the open button and a credit line.
#pragma once

#include "bitbtn.h"
#include "form.h"
#include "image.h"
#include "label.h"
#include "opendialog.h"

class TForm1 : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TForm1"; }

  TBitBtn* BitBtn1 = nullptr;
  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  void BitBtn1Click(TObject* Sender);
  void FormCreate(TObject* Sender);

 protected:
  void Publish(Published& published) override;
};

extern TForm1* Form1;
