// The symbol table: every label definition of pass 1 in source order, with an
// index by upper-cased name so that a lookup does not walk the list. A name
// may have records in two name spaces: the register space (records with
// SYM_REG, names equated to a register) and the label space (all others).
#include "assembler.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform.hpp"

// Items are kept in blocks of this size.
constexpr std::size_t block_bytes = std::size_t{1} << 21;

// Items in blocks that never move: an item's address stays valid for the
// whole run, and growing copies nothing (a vector would move every item and
// briefly hold the table twice). Blocks are made as items come.
template <typename T>
struct block_store {
    static constexpr std::size_t per_block = block_bytes / sizeof(T);
    // Where the item's size does not divide a block (a std::string on a
    // 32-bit system) the last few bytes of each block stay unused.
    static_assert(per_block > 0, "a block holds at least one item");
    std::vector<T*> blocks;
    std::size_t count = 0;

    block_store() = default;
    block_store(const block_store&) = delete;
    block_store& operator=(const block_store&) = delete;
    ~block_store() {
        for (std::size_t i = 0; i < count; ++i) (*this)[i].~T();
        for (T* b : blocks) release_aligned(b, block_bytes);
    }

    std::size_t size() const { return count; }
    T& operator[](std::size_t i) { return blocks[i / per_block][i % per_block]; }
    const T& operator[](std::size_t i) const { return blocks[i / per_block][i % per_block]; }
    T& emplace_back() {
        if (count % per_block == 0) {
            blocks.reserve(blocks.size() + 1);  // a throw here leaves nothing to free
            // On a large-page boundary, and after the first block (a small
            // source keeps to the small pages it touches) on a large page.
            void* b = allocate_aligned(block_bytes, block_bytes);
            if (!b) throw std::bad_alloc{};
            if (!blocks.empty()) advise_large_pages(b, block_bytes);
            blocks.push_back(static_cast<T*>(b));
        }
        T* item = new (&blocks[count / per_block][count % per_block]) T{};
        ++count;
        return *item;
    }
    void pop_back() { (*this)[--count].~T(); }  // the block stays for the next item
};

// The index's slots, all zero at first.
class slot_array {
public:
    slot_array() = default;
    explicit slot_array(std::size_t count) : count_(count) {
        data_ = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
        if (!data_) throw std::bad_alloc{};
        advise_large_pages(data_, count * sizeof(std::uint64_t));
    }
    ~slot_array() { std::free(data_); }
    slot_array(const slot_array&) = delete;
    slot_array& operator=(const slot_array&) = delete;
    void swap(slot_array& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::uint64_t& operator[](std::size_t i) { return data_[i]; }
    const std::uint64_t& operator[](std::size_t i) const { return data_[i]; }

private:
    std::uint64_t* data_ = nullptr;
    std::size_t count_ = 0;
};

// An index entry: the positions + 1 (0: none) of its name's records that
// the index keeps. Its name is its records' name (case ignored), and its
// hash is taken again from that name when the slot array grows. Positions,
// not pointers, and no hash: twelve bytes where a source of a million
// distinct labels has a million entries (a lookup of a label never reads
// the entry, see key_of).
struct name_entry {
    std::uint32_t last = 0;         // the name's newest record
    std::uint32_t first_label = 0;  // first label-space record, or none
    std::uint32_t first_reg = 0;    // first register-space record, or none
};

// The records and the index by case-folded name. Per name the index knows
// that name's last record (the records of a name are linked by next_same)
// and the first one of each name space.
struct symbol_store {
    block_store<symbol> records;  // in creation order
    block_store<name_entry> entries;
    block_store<std::string> long_names;  // names of more than symbol::short_name characters
    // Open addressing by name: see make_slot and home_slot.
    slot_array slots;
    unsigned slot_shift = 64;  // 64 - log2 of the slot count
    // One bit per first character (case folded) and length (33 for any
    // longer) of the names that have a record in the register name space.
    // Register operands are looked up there at every use, and nearly all of
    // them (R5, RR4, SPL) name no symbol: a clear bit answers them without
    // hashing the name or probing the index.
    static constexpr std::size_t reg_filter_lengths = 34;
    std::array<std::uint64_t, 256 * reg_filter_lengths / 64> reg_filter{};
};

static_assert(sizeof(name_entry) == 12, "an index entry is three positions");

// The record at a position + 1; nullptr for 0.
static symbol* record_at(symbol_store& t, std::uint32_t position_1) {
    return position_1 ? &t.records[position_1 - 1] : nullptr;
}

symbol_table::symbol_table() = default;
symbol_table::~symbol_table() = default;

// Hash of a name with case folded, taken eight characters at a time (names
// are hashed for nearly every operand). Clearing bit 5 of every byte gives
// a letter and its other case the same byte; other bytes may then meet each
// other, which only makes a rare collision that the key comparison sorts out.
// A final mix spreads names that differ only in their last characters over
// the whole table.
// A name is known by its first 32 characters, as a label is cut to them; a
// longer name (a local label with its routine's name in front) is kept
// whole for the symbol list, and the index looks at that part alone.
static std::string_view key_part(std::string_view name) {
    return name.size() > max_name_len ? std::string_view(name.data(), max_name_len) : name;
}

static std::uint64_t name_hash(std::string_view name) {
    name = key_part(name);
    constexpr std::uint64_t fold = 0xDFDFDFDFDFDFDFDFULL;
    constexpr std::uint64_t mult = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = (name.size() + 1) * mult;
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        const std::uint64_t word = load_le<std::uint64_t>(reinterpret_cast<const unsigned char*>(name.data() + i));
        h = (h ^ (word & fold)) * mult;
        h ^= h >> 29;
    }
    if (i < name.size()) {  // the last one to seven characters
        std::uint64_t word = 0;
        for (std::size_t k = 0; i + k < name.size(); ++k)
            word |= std::uint64_t{static_cast<unsigned char>(name[i + k])} << (8 * k);
        h = (h ^ (word & fold)) * mult;
        h ^= h >> 29;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// Whether `known` (a record's name) is `name`, case ignored. Nearly every use
// of a name is written as its definition is: one comparison of the bytes,
// and the case-blind one only when they differ.
// `name` is a key (at most 32 characters); a record's name may be longer.
static bool same_key(const symbol& record, std::string_view name) {
    std::string_view known = record.name();
    if (known.size() != name.size()) {
        if (name.size() != max_name_len || known.size() < max_name_len) return false;
        known = std::string_view(known.data(), max_name_len);
    }
    return std::memcmp(known.data(), name.data(), name.size()) == 0 || same_name(known, name);
}

// The record a slot names for its name: the first label-space record, or,
// when the name has none (all its records moved to the register space), the
// newest one, which then has SYM_REG. A label-space lookup (nearly every
// operand that names a label) thus reads the slot and this record only: the
// record's name decides the match and its value is what the caller reads
// next. The entry, one more memory access away, is read only for the
// register space and for changes.
static symbol* key_of(symbol_store& t, const name_entry& e) { return record_at(t, e.first_label ? e.first_label : e.last); }

// A slot holds the upper half of its name's hash beside the key record's
// position in creation order + 1 (0: empty), so that probing past other
// names never touches their records.
static std::uint64_t make_slot(std::uint64_t hash, const symbol& key) {
    return (hash & 0xFFFFFFFF00000000ULL) | (std::uint64_t{key.order} + 1);
}
static symbol& slot_key(symbol_store& t, std::uint64_t slot) {
    return t.records[static_cast<std::size_t>(slot & 0xFFFFFFFFu) - 1];
}
static const symbol& slot_key(const symbol_store& t, std::uint64_t slot) {
    return t.records[static_cast<std::size_t>(slot & 0xFFFFFFFFu) - 1];
}

// Where a name's probe starts: taken from the upper half of its hash, which
// its slot keeps as its tag, so that a larger array places every slot anew
// from the slot alone and no name is hashed again; the multiplication
// (Fibonacci hashing) spreads every bit of the tag over the index.
static std::size_t home_slot(std::uint64_t tag_bits, unsigned shift) {
    return static_cast<std::size_t>(((tag_bits >> 32) * 0x9E3779B97F4A7C15ULL) >> shift);
}

// The slot where `name` is, or the empty slot where it would go.
static std::size_t find_slot(const symbol_store& t, std::uint64_t hash, std::string_view name) {
    name = key_part(name);
    const std::size_t mask = t.slots.size() - 1;
    const std::uint64_t tag = hash & 0xFFFFFFFF00000000ULL;
    for (std::size_t i = home_slot(hash, t.slot_shift);; i = (i + 1) & mask) {
        const std::uint64_t s = t.slots[i];
        if (s == 0) return i;
        if ((s & 0xFFFFFFFF00000000ULL) == tag && same_key(slot_key(t, s), name)) return i;
    }
}

// Doubles the slot array, placing every entry anew. The array is kept at
// most seven eighths full: a probe past other names reads only their slots
// (their tags tell them apart), so a fuller array costs a few more slot reads
// in the same cache lines, while a smaller one keeps more of the index in the
// caches for the lookups of a big source, which land all over it.
static void grow_slots(symbol_store& t) {
    slot_array slots(t.slots.empty() ? 1024 : 2 * t.slots.size());
    const unsigned shift = t.slots.empty() ? 64 - 10 : t.slot_shift - 1;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t k = 0; k < t.slots.size(); ++k) {
        if (const std::uint64_t slot = t.slots[k]) {
            std::size_t i = home_slot(slot, shift);
            while (slots[i]) i = (i + 1) & mask;
            slots[i] = slot;
        }
    }
    t.slots.swap(slots);
    t.slot_shift = shift;
}

// sym_add, and sym_add_unless_labelled where `made` is given.
static symbol* add_record(assembler& a, std::string_view name, symbol** first_label_before, bool* made);

symbol* sym_add(assembler& a, std::string_view name, symbol** first_label_before) {
    return add_record(a, name, first_label_before, nullptr);
}

symbol* sym_add_unless_labelled(assembler& a, std::string_view name, bool& made) {
    return add_record(a, name, nullptr, &made);
}

static symbol* add_record(assembler& a, std::string_view name, symbol** first_label_before, bool* made) {
    symbol_table& table = a.symbols;
    const std::uint64_t hash = name_hash(name);
    bool record_made = false;
    try {
        if (!table.store) table.store = std::make_unique<symbol_store>();
        symbol_store& t = *table.store;
        if (8 * (t.entries.size() + 1) > 7 * t.slots.size()) grow_slots(t);
        // The name's slot, found before the new record exists (it is in no
        // slot yet, so the answer is the same after).
        const std::size_t at = find_slot(t, hash, name);
        if (made) {
            // The slot's key is the first label-space record, or has SYM_REG when there is none.
            *made = !t.slots[at] || (slot_key(t, t.slots[at]).flags & SYM_REG);
            if (!*made) return &slot_key(t, t.slots[at]);
        }
        // The record first: an entry always has one, whose name is the entry's.
        // A throw after it takes it back (below): the records in creation
        // order are exactly the ones the index knows.
        symbol& s = t.records.emplace_back();
        record_made = true;
        if (name.size() <= symbol::short_name) {
            s.name_size = static_cast<std::uint8_t>(name.size());
            if (!name.empty()) std::memcpy(s.name_chars, name.data(), name.size());
        } else {
            const std::string* kept = &(t.long_names.emplace_back() = name);
            s.name_size = symbol::long_name;
            std::memcpy(s.name_chars, &kept, sizeof kept);
        }
        s.order = static_cast<std::uint32_t>(t.records.size() - 1);
        std::uint64_t& slot = t.slots[at];
        if (slot == 0) {
            name_entry& e = t.entries.emplace_back();
            e.last = s.order + 1;
            s.entry = static_cast<std::uint32_t>(t.entries.size());
        } else {
            s.entry = slot_key(t, slot).entry;
            name_entry& e = t.entries[s.entry - 1];
            record_at(t, e.last)->next_same = s.order + 1;
            e.last = s.order + 1;
        }
        name_entry& entry = t.entries[s.entry - 1];
        if (first_label_before) *first_label_before = record_at(t, entry.first_label);
        s.line = a.line_no;
        if (!entry.first_label) entry.first_label = s.order + 1;  // a new record is in the label space
        slot = make_slot(hash, *key_of(t, entry));
        if (!table.head) table.head = &s;
        table.tail = &s;
        return &s;
    } catch (const std::bad_alloc&) {
        // Only the long name's copy and a new entry come after the record,
        // and both before the index or another record is changed.
        if (record_made) table.store->records.pop_back();
        return nullptr;
    }
}

// The register filter's bit of a name: its first character and its length.
static std::size_t reg_filter_bit(std::string_view name) {
    name = key_part(name);
    constexpr std::size_t lengths = symbol_store::reg_filter_lengths;
    const std::size_t length = name.size() < lengths ? name.size() : lengths - 1;
    const auto first = name.empty() ? 0u : static_cast<unsigned char>(ascii_upper(name[0]));
    return first * lengths + length;
}

static bool in_reg_filter(const symbol_store& t, std::string_view name) {
    const std::size_t bit = reg_filter_bit(name);
    return (t.reg_filter[bit / 64] >> (bit % 64)) & 1;
}

// The lookup through the index, for names the filter lets by. Kept out of
// sym_find so that the filter's answer, the common one, costs no more than
// the test itself.
[[gnu::noinline]] static symbol* find_in_index(symbol_store& t, std::string_view name, bool reg_space) {
    const std::uint64_t hash = name_hash(name);
    const std::uint64_t slot = t.slots[find_slot(t, hash, name)];
    if (!slot) return nullptr;
    symbol& key = slot_key(t, slot);
    if (reg_space) return record_at(t, t.entries[key.entry - 1].first_reg);
    // The key is the first label-space record, or has SYM_REG when there is none.
    return (key.flags & SYM_REG) ? nullptr : &key;
}

void sym_clear(assembler& a) {
    a.symbols.store.reset();
    a.symbols.head = a.symbols.tail = nullptr;
}

symbol* sym_next(const assembler& a, const symbol* s) {
    symbol_store& t = *a.symbols.store;  // a table record: the store exists
    return s->order + 1 < t.records.size() ? &t.records[s->order + 1] : nullptr;
}

std::uint32_t sym_position(const symbol* s) { return s->order; }

symbol* sym_record(const assembler& a, std::uint32_t position) { return &(*a.symbols.store).records[position]; }

symbol* sym_find(const assembler& a, std::string_view name, bool reg_space) {
    symbol_store* t = a.symbols.store.get();  // the records the answer may change
    if (!t || t->slots.empty()) return nullptr;
    if (reg_space && !in_reg_filter(*t, name)) return nullptr;
    return find_in_index(*t, name, reg_space);
}

void sym_add_flags(assembler& a, symbol* s, std::uint16_t flags) {
    const bool moves = (flags & SYM_REG) && !(s->flags & SYM_REG);
    s->flags |= flags;
    if (!moves) return;
    if (!s->entry) return;  // a parse result: no index to keep
    symbol_store& t = *a.symbols.store;  // a table record: the store exists
    name_entry* e = &t.entries[s->entry - 1];
    const std::size_t bit = reg_filter_bit(s->name());
    t.reg_filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
    if (!e->first_reg || s->order + 1 < e->first_reg) e->first_reg = s->order + 1;
    // Records only ever move from the label space to the register space, so
    // the first label record only moves forward: linear over the whole run.
    if (e->first_label == s->order + 1) {
        auto same_after = [&t](const symbol* r) { return r->next_same ? &t.records[r->next_same - 1] : nullptr; };
        symbol* r = same_after(s);
        while (r && (r->flags & SYM_REG)) r = same_after(r);
        e->first_label = r ? r->order + 1 : 0;
        const std::uint64_t hash = name_hash(s->name());
        t.slots[find_slot(t, hash, s->name())] = make_slot(hash, *key_of(t, *e));
    }
}

void sym_update(assembler& a, symbol* s, std::uint16_t value, std::uint16_t flags) {
    s->value = value;
    sym_add_flags(a, s, flags);
}
