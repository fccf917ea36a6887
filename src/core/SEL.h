#pragma once

#include "core/CreatorRegistry.h"
#include "core/Function.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace Core {

// A function of time given as an expression text over "time". The text is
// parsed once into a tree of nodes that each own their children; evaluating
// walks the tree and allocates nothing.
class SEL : public Function {
public:
    // Deepest nesting of sub-expressions and operator chains a text may hold;
    // parsing and evaluating recurse once per level.
    static constexpr int kMaxDepth = 512;

    using UnaryFunction = float (*)(float);

    class AST {
    public:
        AST() = default;
        AST(const AST&) = delete;
        AST& operator=(const AST&) = delete;
        virtual ~AST() = default;
        virtual float evaluate() const = 0;

        // Where a leaf's value lies, so that its parent reads it without a
        // call; null for every node that computes.
        const float* source() const { return m_source; }

    protected:
        const float* m_source = nullptr;
    };

    // A child node, read directly when it is a leaf.
    class Operand {
    public:
        explicit Operand(std::unique_ptr<AST> node)
            : m_node(std::move(node)), m_source(m_node->source()) {}
        float value() const { return m_source ? *m_source : m_node->evaluate(); }
        const float* source() const { return m_source; }

    private:
        std::unique_ptr<AST> m_node;
        const float* m_source;
    };

    class Expr : public AST {
    protected:
        Expr(std::unique_ptr<AST> left, std::unique_ptr<AST> right, char op)
            : m_left(std::move(left)), m_right(std::move(right)), m_op(op) {}

        Operand m_left;
        Operand m_right;
        char m_op;
    };

    // '+' or '-'; the right side is the rest of the chain, so chains group
    // to the right.
    class AddExpr : public Expr {
    public:
        AddExpr(std::unique_ptr<AST> left, char op, std::unique_ptr<AST> right)
            : Expr(std::move(left), std::move(right), op) {}
        float evaluate() const override;
    };

    // "<=": 1 when left <= right, else 0.
    class BoolExpr : public Expr {
    public:
        BoolExpr(std::unique_ptr<AST> left, std::unique_ptr<AST> right)
            : Expr(std::move(left), std::move(right), '<') {}
        float evaluate() const override;
    };

    // An atom and, after '*', '/', '^' or '%', the rest of the chain.
    class Term : public AST {
    public:
        Term(std::unique_ptr<AST> atom, char op, std::unique_ptr<AST> next)
            : m_atom(std::move(atom)), m_next(std::move(next)), m_op(op) {}
        float evaluate() const override;

    private:
        Operand m_atom;
        Operand m_next;
        char m_op;
    };

    class Atom : public AST {};

    class IfAtom : public Atom {
    public:
        IfAtom(std::unique_ptr<AST> condition, std::unique_ptr<AST> then,
               std::unique_ptr<AST> otherwise)
            : m_condition(std::move(condition)), m_then(std::move(then)),
              m_else(std::move(otherwise)) {}
        float evaluate() const override;

    private:
        Operand m_condition;
        Operand m_then;
        Operand m_else;
    };

    class CallAtom : public Atom {
    public:
        CallAtom(UnaryFunction function, std::unique_ptr<AST> argument)
            : m_function(function), m_argument(std::move(argument)) {}
        float evaluate() const override;

    private:
        UnaryFunction m_function;
        Operand m_argument;
    };

    // Parentheses.
    class ExprAtom : public Atom {
    public:
        explicit ExprAtom(std::unique_ptr<AST> expression) : m_expression(std::move(expression))
        {
            m_source = m_expression.source();
        }
        float evaluate() const override;

    private:
        Operand m_expression;
    };

    class Constant : public Atom {
    public:
        explicit Constant(float value) : m_value(value) { m_source = &m_value; }
        float evaluate() const override;
        float value() const { return m_value; }
        void setValue(float value) { m_value = value; }

    private:
        float m_value;
    };

    // Reads a constant of the owning SEL's identifier table.
    class Identifier : public Atom {
    public:
        explicit Identifier(const Constant& constant) : m_constant(&constant)
        {
            m_source = constant.source();
        }
        float evaluate() const override;

    private:
        const Constant* m_constant;
    };

    SEL();
    // The tree points into this object's own identifier table.
    SEL(const SEL&) = delete;
    SEL& operator=(const SEL&) = delete;
    ~SEL() override;

    // Ignores an empty text. A text that fails to parse throws
    // std::runtime_error and leaves the previous text and tree in place.
    void setExpression(const std::string& text);
    const std::string& expression() const { return m_expression; }

    // 0 without a parsed expression.
    float evaluate(float t) override;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // The tokenizer and the parser over the stored text.
    void resetPosition() { m_position = 0; }
    std::string nextToken();
    std::string peekToken();
    bool peekIs(const std::string& text);
    void expect(const std::string& text);
    std::unique_ptr<AST> parseExpression();
    std::unique_ptr<AST> parseTerm();
    std::unique_ptr<AST> parseAtom();

private:
    class DepthGuard;

    const Constant& identifier(const std::string& name) const;

    std::map<std::string, std::unique_ptr<Constant>> m_identifiers;
    std::string m_expression;
    std::unique_ptr<AST> m_tree;
    std::size_t m_position = 0;
    Constant* m_time = nullptr;
    int m_depth = 0;
};

using SELCreator = TypedCreator<SEL>;

}
