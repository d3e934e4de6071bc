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

// A slot of the index: its name's key word (see name_word) and what a
// label-space lookup needs of the name's key record (see key_of): the
// record's position + 1 (0: the slot is empty), its value and its flag word,
// so that a lookup of a label reads the slot and nothing else. (An eight-byte
// slot of hash bits and position, with the record read for the name and the
// value, took 0.6% fewer instructions on the 1,000,000-line benchmark source
// but 4.5% more time: paired, 41 pairs, ratio 0.957 for this one; the same
// time on 100,000 lines, 0.994, whose records stay in the caches.)
struct index_slot {
    std::uint64_t word = 0;
    std::uint64_t held = 0;
};

// The index's slots, all zero (empty) at first.
class slot_array {
public:
    slot_array() = default;
    explicit slot_array(std::size_t count) : count_(count) {
        data_ = static_cast<index_slot*>(std::calloc(count, sizeof(index_slot)));
        if (!data_) throw std::bad_alloc{};
        advise_large_pages(data_, count * sizeof(index_slot));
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
    index_slot& operator[](std::size_t i) { return data_[i]; }
    const index_slot& operator[](std::size_t i) const { return data_[i]; }

private:
    index_slot* data_ = nullptr;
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
    // Open addressing by name: see name_word and home_slot.
    slot_array slots;
    unsigned slot_shift = 64;  // 64 - log2 of the slot count
    // The slots last filled and last found: where a change of a record made
    // just after its definition or its lookup (its value, its flags) is
    // copied to without a search.
    std::size_t added_slot = 0;
    std::size_t found_slot = 0;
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

// A name is known by its first 32 characters, as a label is cut to them; a
// longer name (a local label with its routine's name in front) is kept
// whole for the symbol list, and the index looks at that part alone.
static std::string_view key_part(std::string_view name) {
    return name.size() > max_name_len ? std::string_view(name.data(), max_name_len) : name;
}

// Hash of a name with case folded, taken eight characters at a time.
// Clearing bit 5 of every byte gives a letter and its other case the same
// byte; other bytes may then meet each other, which only makes a rare
// collision that the name comparison sorts out.
static std::uint64_t name_hash(std::string_view name) {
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
    return h;
}

// The six-bit code of each character a packed name may hold: letters (either
// case the same code), digits, "_" and "."; every other byte has bit 6 alone
// (no_code), which no character code has.
constexpr unsigned no_code = 0x40;
constexpr std::array<std::uint8_t, 256> name_codes = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(no_code);
    std::uint8_t code = 1;
    for (char c = 'A'; c <= 'Z'; ++c, ++code) {
        t[static_cast<unsigned char>(c)] = code;
        t[static_cast<unsigned char>(c - 'A' + 'a')] = code;
    }
    for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = code++;
    t['_'] = code++;
    t['.'] = code++;
    return t;
}();
constexpr std::size_t packed_chars = 10;  // six bits each, in the low 60 bits of a word
constexpr std::uint64_t hashed_word = std::uint64_t{1} << 63;

// The key word of a name (its first 32 characters), which its slot keeps.
// A name of up to ten letters, digits, "_" and "." (nearly every label) is
// packed into it, six bits a character, case folded: as no code is 0, two
// such names are the same name exactly when their words are equal, so the
// slot alone decides the lookup. Any other name gets its hash with the top
// bit set, and its record's name decides. The characters are taken without
// a loop (a jump by the length), at five instructions each.
static std::uint64_t name_word(std::string_view key) {
    if (key.size() > packed_chars) return name_hash(key) | hashed_word;
    std::uint64_t word = 0;
    std::uint64_t codes = 0;  // every code ORed: no_code where a character has none
    auto put = [&word, &codes, key](std::size_t i) {  // from the last character to the first
        const std::uint64_t code = name_codes[static_cast<unsigned char>(key[i])];
        codes |= code;
        word = word << 6 | code;
    };
    switch (key.size()) {
    case 10: put(9); [[fallthrough]];
    case 9: put(8); [[fallthrough]];
    case 8: put(7); [[fallthrough]];
    case 7: put(6); [[fallthrough]];
    case 6: put(5); [[fallthrough]];
    case 5: put(4); [[fallthrough]];
    case 4: put(3); [[fallthrough]];
    case 3: put(2); [[fallthrough]];
    case 2: put(1); [[fallthrough]];
    case 1: put(0); [[fallthrough]];
    default: break;
    }
    return (codes & no_code) ? name_hash(key) | hashed_word : word;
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
// newest one, which then has SYM_REG. The slot holds its value and flags, so
// a label-space lookup (nearly every operand that names a label) reads the
// slot only. The entry, one more memory access away, is read only for the
// register space and for changes.
static symbol* key_of(symbol_store& t, const name_entry& e) { return record_at(t, e.first_label ? e.first_label : e.last); }

// The second word of a slot: the key record's position + 1, value and flags.
static std::uint64_t slot_held(const symbol& key) {
    return (std::uint64_t{key.order} + 1) | (std::uint64_t{key.value} << 32) | (std::uint64_t{key.flags} << 48);
}
static std::uint32_t slot_position_1(const index_slot& slot) { return static_cast<std::uint32_t>(slot.held); }
static std::uint16_t slot_value(const index_slot& slot) { return static_cast<std::uint16_t>(slot.held >> 32); }
static std::uint16_t slot_flags(const index_slot& slot) { return static_cast<std::uint16_t>(slot.held >> 48); }
static symbol& slot_key(symbol_store& t, const index_slot& slot) { return t.records[slot_position_1(slot) - 1]; }
static const symbol& slot_key(const symbol_store& t, const index_slot& slot) {
    return t.records[slot_position_1(slot) - 1];
}

// Where a name's probe starts: taken from its key word alone, so that a
// larger array places every slot anew without reading a record; the mix
// spreads every bit of the word (a packed name's last characters are its
// top bits) over the index.
static std::size_t home_slot(std::uint64_t word, unsigned shift) {
    word ^= word >> 29;
    return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ULL) >> shift);
}

// find_slot for a hashed name's word: a slot with that word is the name
// where its record's name is. Out of line, so that the probe of the packed
// names, nearly every one, stays a small loop.
//
// Measured as one step: this loop, the one-multiply home slot above, a
// record made with its flags (a label that pass 1 defines at once) and, in
// other files, same_name's byte-first comparison and the line label's mark
// out of line: 3.0% fewer instructions on the 100,000-line benchmark source
// (154.2 M to 149.6 M) and on the 1,000,000-line one (1,554.0 M to
// 1,507.6 M); paired time 0.961 on 1,000,000 lines (61 pairs). (Each
// record's key word kept for pass 2's label lookup, so that its name's word
// is not taken again, took 1.0% fewer instructions more but 1.009 of the
// time: the words' writes miss the caches.)
[[gnu::noinline]] static std::size_t find_hashed_slot(const symbol_store& t, std::uint64_t word, std::string_view key) {
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t i = home_slot(word, t.slot_shift);; i = (i + 1) & mask) {
        const index_slot& s = t.slots[i];
        if (!slot_position_1(s) || (s.word == word && same_key(slot_key(t, s), key))) return i;
    }
}

// The slot where `key` (a key part, its word `word`) is, or the empty slot
// where it would go.
static std::size_t find_slot(const symbol_store& t, std::uint64_t word, std::string_view key) {
    if (word & hashed_word) return find_hashed_slot(t, word, key);
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t i = home_slot(word, t.slot_shift);; i = (i + 1) & mask) {
        const index_slot& s = t.slots[i];
        if (!slot_position_1(s) || s.word == word) return i;
    }
}

// Doubles the slot array, placing every slot anew. The array is kept at
// most seven eighths full: a probe past other names reads only their slots
// (their words tell them apart), so a fuller array costs a few more slot
// reads in the same cache lines, while a smaller one keeps more of the index
// in the caches for the lookups of a big source, which land all over it.
static void grow_slots(symbol_store& t) {
    slot_array slots(t.slots.empty() ? 1024 : 2 * t.slots.size());
    const unsigned shift = t.slots.empty() ? 64 - 10 : t.slot_shift - 1;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t k = 0; k < t.slots.size(); ++k) {
        if (const index_slot& slot = t.slots[k]; slot_position_1(slot)) {
            std::size_t i = home_slot(slot.word, shift);
            while (slot_position_1(slots[i])) i = (i + 1) & mask;
            slots[i] = slot;
        }
    }
    t.slots.swap(slots);
    t.slot_shift = shift;
}

// Copies a changed record's value and flags to its name's slot, where it is
// the key record there.
static void copy_to_slot(symbol_store& t, const symbol& s) {
    // A slot names its key record alone.
    auto holds = [&t, &s](std::size_t at) { return at < t.slots.size() && slot_position_1(t.slots[at]) == s.order + 1; };
    std::size_t at = t.added_slot;
    if (!holds(at)) at = t.found_slot;
    if (!holds(at)) {
        if (key_of(t, t.entries[s.entry - 1]) != &s) return;
        const std::string_view key = key_part(s.name());
        at = find_slot(t, name_word(key), key);
    }
    t.slots[at].held = slot_held(s);
}

// sym_add, and sym_add_unless_labelled where `made` is given.
static symbol* add_record(assembler& a, std::string_view name, symbol** first_label_before, bool* made,
                          std::uint16_t flags);

symbol* sym_add(assembler& a, std::string_view name, symbol** first_label_before, std::uint16_t flags) {
    return add_record(a, name, first_label_before, nullptr, flags);
}

symbol* sym_add_unless_labelled(assembler& a, std::string_view name, bool& made, std::uint16_t flags) {
    return add_record(a, name, nullptr, &made, flags);
}

static symbol* add_record(assembler& a, std::string_view name, symbol** first_label_before, bool* made,
                          std::uint16_t flags) {
    symbol_table& table = a.symbols;
    const std::string_view key = key_part(name);
    const std::uint64_t word = name_word(key);
    bool record_made = false;
    try {
        if (!table.store) table.store = std::make_unique<symbol_store>();
        symbol_store& t = *table.store;
        if (8 * (t.entries.size() + 1) > 7 * t.slots.size()) grow_slots(t);
        // The name's slot, found before the new record exists (it is in no
        // slot yet, so the answer is the same after).
        const std::size_t at = find_slot(t, word, key);
        t.added_slot = at;
        index_slot& slot = t.slots[at];
        const std::uint32_t key_1 = slot_position_1(slot);  // the name's key record + 1; 0: a new name
        if (made) {
            // The slot's key is the first label-space record, or has SYM_REG when there is none.
            *made = !key_1 || (slot_flags(slot) & SYM_REG);
            if (!*made) return &t.records[key_1 - 1];
        }
        // The record first: an entry always has one, whose name is the entry's.
        // A throw after it takes it back (below): the records in creation
        // order are exactly the ones the index knows.
        const auto order = static_cast<std::uint32_t>(t.records.size());
        symbol& s = t.records.emplace_back();
        record_made = true;
        s.value = a.loc;
        s.flags = flags;
        s.line = a.line_no;
        s.order = order;
        if (name.size() <= symbol::short_name) {
            s.name_size = static_cast<std::uint8_t>(name.size());
            if (!name.empty()) std::memcpy(s.name_chars, name.data(), name.size());
        } else {
            const std::string* kept = &(t.long_names.emplace_back() = name);
            s.name_size = symbol::long_name;
            std::memcpy(s.name_chars, &kept, sizeof kept);
        }
        if (!key_1) {  // the name's first record: its entry's key, in the label space
            name_entry& e = t.entries.emplace_back();
            e.last = e.first_label = order + 1;
            s.entry = static_cast<std::uint32_t>(t.entries.size());
            if (first_label_before) *first_label_before = nullptr;
            slot.word = word;
            slot.held = slot_held(s);
        } else {
            s.entry = t.records[key_1 - 1].entry;
            name_entry& e = t.entries[s.entry - 1];
            t.records[e.last - 1].next_same = order + 1;
            e.last = order + 1;
            if (first_label_before) *first_label_before = record_at(t, e.first_label);
            if (!e.first_label) e.first_label = order + 1;  // a new record is in the label space
            slot.held = slot_held(*key_of(t, e));
        }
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

// The lookups through the index. Kept out of sym_lookup and sym_find so
// that the answer of an empty table or of the register filter, the common
// one there, costs no more than the test itself.
static sym_answer answer_at(symbol_store& t, std::size_t at) {
    const index_slot& slot = t.slots[at];
    // The key is the first label-space record, or has SYM_REG when there is none.
    if (!slot_position_1(slot) || (slot_flags(slot) & SYM_REG)) return {};
    t.found_slot = at;
    return {&slot_key(t, slot), slot_position_1(slot) - 1, slot_value(slot), slot_flags(slot)};
}

[[gnu::noinline]] static sym_answer find_label(symbol_store& t, std::string_view name) {
    const std::string_view key = key_part(name);
    return answer_at(t, find_slot(t, name_word(key), key));
}

[[gnu::noinline]] static symbol* find_register_name(symbol_store& t, std::string_view name) {
    const std::string_view key = key_part(name);
    const index_slot& slot = t.slots[find_slot(t, name_word(key), key)];
    if (!slot_position_1(slot)) return nullptr;
    return record_at(t, t.entries[slot_key(t, slot).entry - 1].first_reg);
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

sym_answer sym_lookup(const assembler& a, std::string_view name) {
    symbol_store* t = a.symbols.store.get();  // the records the answer may change
    if (!t || t->slots.empty()) return {};
    return find_label(*t, name);
}

symbol* sym_find(const assembler& a, std::string_view name, bool reg_space) {
    symbol_store* t = a.symbols.store.get();
    if (!t || t->slots.empty()) return nullptr;
    if (!reg_space) return find_label(*t, name).record;
    if (!in_reg_filter(*t, name)) return nullptr;
    return find_register_name(*t, name);
}

// ORs `flags` into a table record's flag word; true when the record moved
// into the register name space (its slot is then written anew).
static bool add_flags(symbol_store& t, symbol* s, std::uint16_t flags) {
    const bool moves = (flags & SYM_REG) && !(s->flags & SYM_REG);
    s->flags |= flags;
    if (!moves) return false;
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
        const std::string_view key = key_part(s->name());
        t.slots[find_slot(t, name_word(key), key)].held = slot_held(*key_of(t, *e));
    }
    return true;
}

// ORs `flags` into the record's flag word and copies the record's value and
// flags to its slot where that holds them.
static void or_flags_and_copy(assembler& a, symbol* s, std::uint16_t flags) {
    if (!s->entry) {  // a parse result: no index to keep
        s->flags |= flags;
        return;
    }
    symbol_store& t = *a.symbols.store;  // a table record: the store exists
    if (!add_flags(t, s, flags)) copy_to_slot(t, *s);
}

void sym_add_flags(assembler& a, symbol* s, std::uint16_t flags) {
    if ((s->flags | flags) != s->flags) or_flags_and_copy(a, s, flags);
}

void sym_update(assembler& a, symbol* s, std::uint16_t value, std::uint16_t flags) {
    s->value = value;
    or_flags_and_copy(a, s, flags);
}

void sym_assign(assembler& a, symbol* s, std::uint16_t value, std::uint16_t flags) {
    s->value = value;
    s->flags = static_cast<std::uint16_t>((flags & ~SYM_REG) | (s->flags & SYM_REG));
    if (s->entry) copy_to_slot(*a.symbols.store, *s);
}
