// The look of one hero body: the animated rig when it is available, else the split body model,
// else a figure of primitive shapes. Without the rig the figure is posed every frame from the
// controller's state, wears the outfit's hat and squashes on landing; no animation clips.
#pragma once

#include "engine/render/material.h"
#include "engine/scene/node3d.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class Anim64Player;
class QZ5Player;

class QZ5Visual : public eng::Node3D {
public:
    static constexpr const char* MODEL = "assets/models/qz5_body.glb";
    static constexpr const char* HAT_MODEL = "assets/models/qz5_hat.glb";

    // Turns a model file into a tree of mesh nodes, or null when it cannot; when empty the
    // glTF reader does (tests set their own before setup).
    std::function<eng::Node3D*(const std::filesystem::path&)> model_loader;

    // Smoothing rates of the pose.
    static constexpr double YAW_RATE = 20.0;
    static constexpr double BODY_RATE = 30.0;
    static constexpr double LIMB_RATE = 25.0;
    static constexpr double SCALE_RATE = 30.0;
    static constexpr double SQUASH_MAX = 0.45;
    static constexpr double SQUASH_FALL = 2.5;  // per second
    // Target angles beyond this are flips: the body takes them at once.
    static constexpr double FLIP_ANGLE = 1.6;

    QZ5Visual();
    ~QZ5Visual() override;
    const char* get_class() const override { return "QZ5Visual"; }

    // ---- fields
    QZ5Player* player = nullptr;
    // The animated rig's bridge when it drives the look, else null.
    Anim64Player* anim64 = nullptr;
    eng::Node3D* _pivot = nullptr;
    eng::Node3D* _arm_l = nullptr;
    eng::Node3D* _arm_r = nullptr;
    eng::Node3D* _leg_l = nullptr;
    eng::Node3D* _leg_r = nullptr;
    eng::Node3D* _head = nullptr;
    eng::Node3D* _hat = nullptr;
    bool _model = false;
    double _squash = 0.0;
    double _stride = 0.0;
    double _yaw = 0.0;
    // The pose as it stands: the pivot's x and z angles, the limbs (arm L, arm R, leg L,
    // leg R) and the look's scale. Kept here because flips take the angles past what a
    // rotation can give back.
    double _body_x = 0.0, _body_z = 0.0;
    std::array<double, 4> _limbs{};
    eng::Vec3 _scale{1.0f};

    // ---- operations
    // Chooses and builds the look once and listens for landings.
    void setup(QZ5Player* p);
    // Shows the hat of an outfit id; replaces the previous one.
    void set_hat(const std::string& id);

    // The targets of one frame's pose.
    struct Pose {
        double body_x = 0.0, body_z = 0.0;
        double arm_l = 0.0, arm_r = 0.0, leg_l = 0.0, leg_r = 0.0;
        double height = 1.0;
        double spin = 0.0;  // extra yaw of the look (the Bass Drop's spin)
    };
    // The state's targets; advances the gait phase in the running states.
    Pose _targets(double dt);
    void _pose(double dt);

    void _process(double dt) override;

    // ---- building
    // Whether the animated rig can be used (its file exists, no --standin).
    static bool _rig_available();
    // Whether the user arguments hold a key ("pieces", "standin").
    static bool _has_arg(const std::string& key);
    static bool _data_file_exists(const char* relative);
    // The loaded model, owned by the caller until it is placed.
    std::unique_ptr<eng::Node3D> _load_model(const std::filesystem::path& f) const;
    void _build_primitive();
    bool _build_model();
    // Sorts every mesh under `root` onto the pivot and joints of the split body model.
    void _split_model(eng::Node3D* root);
    void _build_primitive_hat(const std::string& id);

private:
    eng::Ref<eng::Material> _mat(const char* hex);
    eng::Node3D* _joint(eng::Node3D* parent, const char* name, const eng::Vec3& at);
};
