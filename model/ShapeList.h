#pragma once

#include <cstddef>
#include <list>
#include <memory>

class Shape;

// A list of shapes. It never deletes its shapes by itself: the holder that
// owns them calls DeleteAll (or DeleteShapes on a list about to be
// discarded). Copies are deep, through each shape's Clone; classes whose
// Clone answers null are left out of every copy.
class ShapeList {
public:
    using Entries = std::list<Shape*>;
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;

    ShapeList() = default;
    ShapeList(const ShapeList&) = delete;
    virtual ~ShapeList() = default;

    // Deep copy: deletes this list's shapes, then appends a clone of every
    // shape of the other list; nothing happens for self-assignment.
    ShapeList& operator=(const ShapeList& other);

    // Appends the shape, makes this list its owner and remembers its entry.
    void Add(Shape* shape);
    // Appends and remembers the entry; the owner stays as it is.
    void PushBack(Shape* shape);
    // A new list of clones, each owned by the new list.
    std::unique_ptr<ShapeList> CloneAll() const;
    // Deletes every shape but keeps the entries (set to null): only for a
    // list that is itself being discarded.
    void DeleteShapes();
    // Deletes every shape and empties the list.
    void DeleteAll();
    // Unlinks one entry; the shape lives on.
    iterator Erase(iterator entry);

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Shape* front() const { return entries_.front(); }
    Shape* back() const { return entries_.back(); }
    Entries& entries() { return entries_; }
    const Entries& entries() const { return entries_; }

private:
    Entries entries_;
};
