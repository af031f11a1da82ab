// The toolkit's own layouts and the containers made with them. Every layout gives hidden
// objects no space; p below is the theme's padding.
#pragma once

#include "internal/ui/toolkit/toolkit.hpp"

namespace toolkit {

// Objects stacked top to bottom, each as wide as the container and as high as its minimum
// height, p apart; expanding spacers share the height left over.
class VBoxLayout final : public Layouter {
 public:
  void Layout(const std::vector<Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<Object>& objects) override;
};

// The same from left to right.
class HBoxLayout final : public Layouter {
 public:
  void Layout(const std::vector<Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<Object>& objects) override;
};

// A fixed number of columns of equal cells filled row by row, p between cells; the rows
// share the height equally.
class GridLayout final : public Layouter {
 public:
  explicit GridLayout(int columns) : columns_(columns < 1 ? 1 : columns) {}
  void Layout(const std::vector<Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<Object>& objects) override;
  int Columns() const { return columns_; }

 private:
  int columns_;
};

// Top and bottom take the full width at their minimum height; left and right take their
// minimum width between them; every other object fills the centre. p separates an edge
// that is shown from the centre.
class BorderLayout final : public Layouter {
 public:
  BorderLayout(Object top, Object bottom, Object left, Object right)
      : top_(std::move(top)),
        bottom_(std::move(bottom)),
        left_(std::move(left)),
        right_(std::move(right)) {}
  void Layout(const std::vector<Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<Object>& objects) override;

 private:
  bool isEdge(const Object& o) const;
  Object top_, bottom_, left_, right_;
};

// Every object fills the whole container, later ones over earlier ones.
class StackLayout final : public Layouter {
 public:
  void Layout(const std::vector<Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<Object>& objects) override;
};

// Every object fills the container less p on each side.
class PaddedLayout final : public Layouter {
 public:
  void Layout(const std::vector<Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<Object>& objects) override;
};

// Every object at its minimum size in the middle of the container.
class CenterLayout final : public Layouter {
 public:
  void Layout(const std::vector<Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<Object>& objects) override;
};

// Two columns: the objects in pairs (label, content). The label column is as wide as the
// widest label, the content column takes the rest; a row is as high as the higher of its
// two objects; p between the columns and between rows. A pair with its label hidden is
// left out.
class FormLayout final : public Layouter {
 public:
  void Layout(const std::vector<Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<Object>& objects) override;
};

ContainerPtr NewVBox(std::vector<Object> objects);
ContainerPtr NewHBox(std::vector<Object> objects);
ContainerPtr NewGridWithColumns(int columns, std::vector<Object> objects);
// Any edge may be none; the centre objects follow.
ContainerPtr NewBorder(Object top, Object bottom, Object left, Object right,
                       std::vector<Object> centre);
ContainerPtr NewStack(std::vector<Object> objects);
ContainerPtr NewPadded(std::vector<Object> objects);
ContainerPtr NewCenter(std::vector<Object> objects);
ContainerPtr NewForm(std::vector<Object> objects);

}  // namespace toolkit
