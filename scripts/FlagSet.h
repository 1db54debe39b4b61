#pragma once
// A fixed number of on/off flags held as bits: a script line's days, quarter hours and weeks take
// 32 bytes instead of 157, which counts when a player holds a hundred thousand lines. Used as an
// array of bool would be: indexed, filled, compared and walked flag by flag.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>

template <std::size_t N>
class tFlagSet {
public:
    class reference {
    public:
        operator bool() const { return (*word_ & bit_) != 0; }
        reference& operator=(bool on)
        {
            *word_ = on ? (*word_ | bit_) : (*word_ & ~bit_);
            return *this;
        }
        reference& operator=(const reference& other) { return *this = bool(other); }

    private:
        friend class tFlagSet;
        reference(std::uint64_t* word, std::uint64_t bit) : word_(word), bit_(bit) {}
        std::uint64_t* word_;
        std::uint64_t bit_;
    };

    class const_iterator {
    public:
        using value_type = bool;
        using difference_type = std::ptrdiff_t;
        using reference = bool;
        using pointer = void;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        bool operator*() const { return (*set_)[index_]; }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++index_;
            return was;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class tFlagSet;
        const_iterator(const tFlagSet* set, std::size_t index) : set_(set), index_(index) {}
        const tFlagSet* set_ = nullptr;
        std::size_t index_ = 0;
    };

    tFlagSet() = default;
    // The flags from the first on; those not given are off.
    tFlagSet(std::initializer_list<bool> flags)
    {
        std::size_t i = 0;
        for (const bool on : flags)
            if (i < N)
                (*this)[i++] = on;
    }

    reference operator[](std::size_t i) { return reference(&words_[i / 64], std::uint64_t(1) << (i % 64)); }
    bool operator[](std::size_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }
    void fill(bool on)
    {
        for (std::size_t i = 0; i < N; ++i)
            (*this)[i] = on;
    }
    static constexpr std::size_t size() { return N; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, N); }
    bool operator==(const tFlagSet&) const = default;

    // Tests print a set as its flags, "1" for on.
    friend std::ostream& operator<<(std::ostream& out, const tFlagSet& set)
    {
        for (const bool on : set)
            out << (on ? '1' : '0');
        return out;
    }

private:
    std::uint64_t words_[(N + 63) / 64] = {};
};
