#include "model/ShapeList.h"

#include "model/Shape.h"

ShapeList& ShapeList::operator=(const ShapeList& other) {
    if (this == &other) return *this;
    DeleteAll();
    for (const Shape* s : other.entries_) {
        // The clone keeps the owner its copy gave it; it gets no entry, and
        // the one copied from the source (an entry of another list) is dropped.
        if (Shape* c = s->Clone()) {
            c->listPos.reset();
            entries_.push_back(c);
        }
    }
    return *this;
}

void ShapeList::Add(Shape* shape) {
    shape->SetOwner(this);
    PushBack(shape);
}

void ShapeList::PushBack(Shape* shape) {
    entries_.push_back(shape);
    shape->listPos = std::prev(entries_.end());
}

std::unique_ptr<ShapeList> ShapeList::CloneAll() const {
    auto copy = std::make_unique<ShapeList>();
    for (const Shape* s : entries_) {
        if (Shape* c = s->Clone()) {
            c->listPos.reset();
            c->SetOwner(copy.get());
            copy->entries_.push_back(c);
        }
    }
    return copy;
}

void ShapeList::DeleteShapes() {
    for (Shape*& s : entries_) {
        delete s;
        s = nullptr;
    }
}

void ShapeList::DeleteAll() {
    for (Shape* s : entries_) delete s;
    entries_.clear();
}

ShapeList::iterator ShapeList::Erase(iterator entry) { return entries_.erase(entry); }
